/*
 * Keeps a registry of keys and named string values in one JSON file, nested as root name, then
 * full key path, then value name. Each public FileRegistry call builds a fresh Store, which reads
 * the file once. A change edits the Store's copy and then calls Save to write the whole store
 * back. Key paths are normalised first. Keys and value names are matched with only ASCII case
 * folded, and the spelling already stored is reused. A subkey is its own member whose path starts
 * with the parent's path plus "\", so existence and deletion work by prefix.
 */
#include "platform/registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/platform_error.h"
#include "services/file_io.h"
#include "services/service_error.h"

namespace vantrel::platform {
namespace {

// Only ClassesRoot maps to HKEY_CLASSES_ROOT and every other root maps to HKEY_LOCAL_MACHINE.
// These strings are the top-level member names in the file.
QString RootName(RegistryRoot root) {
    return root == RegistryRoot::ClassesRoot ? QStringLiteral("HKEY_CLASSES_ROOT")
                                             : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// "\a\\b\" -> "a\b": the key's names joined by single separators.
QString NormalKeyPath(std::string_view keyPath) {
    // Because empty parts are skipped, a path made only of separators becomes "", which every
    // caller treats as naming no key.
    QStringList parts = QString::fromUtf8(keyPath.data(), static_cast<qsizetype>(keyPath.size()))
                            .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Registry names ignore ASCII case only, as the profile-file names of this program do.
QString AsciiFolded(const QString& name) {
    QString folded = name;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            // Only A–Z change, so "Ä" and "ä" still count as different names.
            c = QChar(c.unicode() - 'A' + 'a');
        }
    }
    return folded;
}

// The stored spelling of name among the object's members; nullopt when there is none.
std::optional<QString> FindMember(const QJsonObject& object, const QString& name) {
    const QString folded = AsciiFolded(name);
    // If several members fold to the same text, for example in a file edited by hand, the first in
    // the object's iteration order wins.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (AsciiFolded(it.key()) == folded) {
            return it.key();
        }
    }
    return std::nullopt;
}

bool IsSameOrBelow(const QString& key, const QString& path) {
    const QString foldedKey = AsciiFolded(key);
    const QString foldedPath = AsciiFolded(path);
    // The added separator keeps "a\bc" from counting as below "a\b".
    return foldedKey == foldedPath || foldedKey.startsWith(foldedPath + QLatin1Char('\\'));
}

// The whole store: { root name: { key path: { value name: text } } }.
class Store {
  public:
    // The file is read only here, and all later changes stay in data_ until Save. A missing file
    // leaves data_ empty. So does a file whose existence cannot be checked, because exists returns
    // false on error.
    explicit Store(const std::filesystem::path& file) : file_(file) {
        std::error_code missing;
        if (!std::filesystem::exists(file, missing)) {
            return;
        }
        std::string bytes;
        try {
            bytes = ReadWholeFile(file);
        } catch (const ServiceError& error) {
            // The ServiceError is wrapped, so callers of the registry only ever see PlatformError.
            throw PlatformError(std::string("cannot read the registry: ") + error.what());
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
        // All three levels are checked up front, so later toObject and toString calls never
        // silently meet a value of another type.
        if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
            !WellFormed(document.object())) {
            throw PlatformError("the registry file \"" + file.string() + "\" is damaged");
        }
        data_ = document.object();
    }

    // The stored spelling of the key; nullopt when it was never created itself.
    std::optional<QString> FindKey(RegistryRoot root, const QString& path) const {
        // This needs an exact (case-folded) member. A key present only as the parent of stored
        // subkeys gives nullopt here.
        return FindMember(data_.value(RootName(root)).toObject(), path);
    }

    bool Exists(RegistryRoot root, const QString& path) const {
        const QJsonObject keys = data_.value(RootName(root)).toObject();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            // Unlike FindKey, this also counts keys below the path, so "a" exists when only "a\b"
            // was stored.
            if (IsSameOrBelow(it.key(), path)) {
                return true;
            }
        }
        return false;
    }

    QJsonObject Values(RegistryRoot root, const QString& path) const {
        const std::optional<QString> key = FindKey(root, path);
        // A missing key gives an empty object. This lets WriteValue start from no values and
        // create the key in the same step.
        return key ? data_.value(RootName(root)).toObject().value(*key).toObject() : QJsonObject();
    }

    void SetValues(RegistryRoot root, const QString& path, const QJsonObject& values) {
        QJsonObject keys = data_.value(RootName(root)).toObject();
        // The stored spelling is reused, so writing "A\B" updates an existing "a\b" instead of
        // adding a second member that differs only in case.
        keys.insert(FindMember(keys, path).value_or(path), values);
        // value() returned a copy, so the edited root object must be put back into data_.
        data_.insert(RootName(root), keys);
    }

    // Removes the key and every key below it; false when there was none.
    bool RemoveTree(RegistryRoot root, const QString& path) {
        QJsonObject keys = data_.value(RootName(root)).toObject();
        // Matching keys are gathered first and removed afterwards, so no member is removed while
        // the loop is iterating the same object.
        std::vector<QString> doomed;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (IsSameOrBelow(it.key(), path)) {
                doomed.push_back(it.key());
            }
        }
        for (const QString& key : doomed) {
            keys.remove(key);
        }
        // The root is written back even when nothing matched, but the caller saves only on true.
        data_.insert(RootName(root), keys);
        return !doomed.empty();
    }

    void Save() const {
        // The whole store is serialised on every save, not just the changed part.
        const QByteArray bytes = QJsonDocument(data_).toJson(QJsonDocument::Indented);
        try {
            // This creates the folder on first save. A bare file name with no folder part skips
            // the step.
            if (file_.has_parent_path()) {
                std::filesystem::create_directories(file_.parent_path());
            }
            WriteFileReplacing(file_,
                               std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const ServiceError& error) {
            throw PlatformError(std::string("cannot write the registry: ") + error.what());
        } catch (const std::filesystem::filesystem_error& error) {
            throw PlatformError(std::string("cannot write the registry: ") + error.what());
        }
    }

  private:
    // A single non-object root or key, or a non-string value, rejects the whole file. An empty
    // top-level object passes.
    static bool WellFormed(const QJsonObject& roots) {
        for (auto root = roots.begin(); root != roots.end(); ++root) {
            if (!root.value().isObject()) {
                return false;
            }
            const QJsonObject keys = root.value().toObject();
            for (auto key = keys.begin(); key != keys.end(); ++key) {
                if (!key.value().isObject()) {
                    return false;
                }
                const QJsonObject values = key.value().toObject();
                for (auto value = values.begin(); value != values.end(); ++value) {
                    if (!value.value().isString()) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    std::filesystem::path file_;
    QJsonObject data_;
};

// Writes refuse an empty path, because it would create a member named "" directly under the root.
// Reads and deletes return nothing instead.
void RequireKeyPath(const QString& path) {
    if (path.isEmpty()) {
        throw PlatformError("a registry key path must name a key below the root");
    }
}

}  // namespace

FileRegistry::FileRegistry(std::filesystem::path file) : file_(std::move(file)) {}

bool FileRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) {
    const QString path = NormalKeyPath(keyPath);
    // An empty path returns false without touching the file.
    return !path.isEmpty() && Store(file_).Exists(root, path);
}

std::optional<std::string> FileRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                   std::string_view name) {
    const QString path = NormalKeyPath(keyPath);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // The file is read again on every call, so a change made by another process between two calls
    // is seen by the second.
    const QJsonObject values = Store(file_).Values(root, path);
    const std::optional<QString> member = FindMember(values, ToQString(name));
    if (!member) {
        return std::nullopt;
    }
    // A name of "" matches the member "", which is the key's default value.
    return values.value(*member).toString().toStdString();
}

void FileRegistry::CreateKey(RegistryRoot root, std::string_view keyPath) {
    const QString path = NormalKeyPath(keyPath);
    RequireKeyPath(path);
    Store store(file_);
    // An existing key is left alone and the file is not rewritten, so its values survive.
    if (store.FindKey(root, path)) {
        return;
    }
    // An empty values object is what marks a key as created without values.
    store.SetValues(root, path, {});
    store.Save();
}

void FileRegistry::WriteValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                              std::string_view value) {
    const QString path = NormalKeyPath(keyPath);
    RequireKeyPath(path);
    Store store(file_);
    QJsonObject values = store.Values(root, path);
    // The stored spelling of the value name is kept, and the new text replaces the old one.
    values.insert(FindMember(values, ToQString(name)).value_or(ToQString(name)), ToQString(value));
    store.SetValues(root, path, values);
    store.Save();
}

void FileRegistry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) {
    const QString path = NormalKeyPath(keyPath);
    if (path.isEmpty()) {
        return;
    }
    Store store(file_);
    QJsonObject values = store.Values(root, path);
    const std::optional<QString> stored = FindMember(values, ToQString(name));
    // Nothing is saved when the value is missing, so a missing file is not created by a delete.
    if (!stored) {
        return;
    }
    values.remove(*stored);
    store.SetValues(root, path, values);
    store.Save();
}

void FileRegistry::DeleteKey(RegistryRoot root, std::string_view keyPath) {
    const QString path = NormalKeyPath(keyPath);
    if (path.isEmpty()) {
        return;
    }
    Store store(file_);
    // The file is written only when at least one key was removed.
    if (store.RemoveTree(root, path)) {
        store.Save();
    }
}

std::filesystem::path DefaultRegistryFile() {
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME such as "cfg" is ignored and HOME is used. With HOME unset or
    // empty, the result is /tmp/vantrel/registry.json.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        config = std::filesystem::path(home) / ".config";
    } else {
        config = "/tmp";
    }
    return config / "vantrel" / "registry.json";
}

}  // namespace vantrel::platform
