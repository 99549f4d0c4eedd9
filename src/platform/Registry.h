#pragma once

#include <QString>

// Read-only access to the registry of the user's settings. Linux has no
// registry: no key can be opened and no value exists, so every caller takes
// the path it takes on Windows when a value is missing.
class TRegistry {
public:
    enum class TRootKey { CurrentUser, LocalMachine };

    explicit TRegistry(TRootKey root = TRootKey::CurrentUser);

    // Opens `key` below the key opened last (below the root when none is
    // open, or when `key` begins with a backslash). Returns false when the
    // key does not exist; the key opened before stays open.
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    TRootKey RootKey() const { return FRoot; }

    bool ValueExists(const QString& name) const;
    // The value of the open key as text, without expanding environment
    // references; "" when it does not exist or no key is open.
    QString ReadString(const QString& name) const;

private:
    TRootKey FRoot;
};
