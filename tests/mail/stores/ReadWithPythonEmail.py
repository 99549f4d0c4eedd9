#!/usr/bin/env python3
"""Reads pairs of mails with Python's email package and names the pairs it
reads differently.

The folder holds NAME.source.eml and NAME.export.eml for each pair. Each
mail is parsed with BytesParser (compat32), and every leaf part's payload,
decoded from its transfer encoding (get_payload(decode=True)), is compared
with the other mail's, part by part. Prints "differs NAME" for each pair
that differs, then "compared COUNT".
"""

import email.policy
import os
import sys
from email.parser import BytesParser

SOURCE = ".source.eml"
EXPORT = ".export.eml"


def leaves(path):
    with open(path, "rb") as file:
        message = BytesParser(policy=email.policy.compat32).parse(file)
    return [(part.get_content_type(), part.get_payload(decode=True))
            for part in message.walk() if not part.is_multipart()]


def main():
    folder = sys.argv[1]
    names = sorted(name[:-len(SOURCE)] for name in os.listdir(folder) if name.endswith(SOURCE))
    for name in names:
        source = leaves(os.path.join(folder, name + SOURCE))
        export = leaves(os.path.join(folder, name + EXPORT))
        if source != export:
            print("differs", name)
    print("compared", len(names))


if __name__ == "__main__":
    main()
