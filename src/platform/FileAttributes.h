#pragma once

// The extended attributes of a file carried over to the file that replaces
// it: what says who may use a file beyond its mode and owner (the access ACL)
// and what programs and the user pinned on it (user.* and the like).

#include <QByteArray>
#include <QString>

// Why the attributes could not all be carried over; error 0 when they were.
struct TAttributeCopyFailure {
    int error = 0;
    // The attribute; "" when the list of names itself could not be read.
    QByteArray name;
    // Whether reading it from the old file failed (else giving it to the new one).
    bool reading = false;

    explicit operator bool() const { return error != 0; }
    // Whether name is the access ACL (system.posix_acl_access).
    bool IsAcl() const;
};

// Gives the file open at `to` exactly the extended attributes the file open
// at `from` has, as far as this process can list them: every one is copied
// byte for byte as the file system stores it (the access ACL whole, its
// named entries and mask included, without a library reading it), one `to`
// holds already with the same value is left alone (a label the folder gave
// it), and one `from` lacks is removed (an ACL inherited from the folder's
// default ACL). A file system without extended attributes has none to copy.
// Stops at the first attribute that cannot be read or set (a security.*
// attribute without the privilege to set it, a file system that refuses the
// name or the size). `to`'s mode is to be set afterwards: setting or
// removing the ACL changes its group bits. Its owner is to be set before,
// and its bytes written before too: a change of owner and any write take
// security.capability off a file.
TAttributeCopyFailure CopyExtendedAttributes(int from, int to);
