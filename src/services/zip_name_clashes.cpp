#include "services/zip_name_clashes.h"

#include <unordered_map>

namespace vantrel::zip_detail {

namespace {

// Stored names taken so far, with whether each is a folder; the folders above every taken name count as
// taken folders, whether or not they have entries of their own.
class TakenNames {
  public:
    PackedNameFate Take(const PackedName& entry) {
        if (entry.name.empty()) {
            return PackedNameFate::Clash;  // a name of separators only is the base folder's own
        }
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            const auto above = kinds_.find(entry.name.substr(0, slash));
            if (above != kinds_.end() && !above->second) {
                return PackedNameFate::Clash;
            }
        }
        const auto same = kinds_.find(entry.name);
        if (same != kinds_.end()) {
            // Two folders of one name are one folder; their files keep names of their own.
            return same->second && entry.folder ? PackedNameFate::Duplicate : PackedNameFate::Clash;
        }
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            kinds_.emplace(entry.name.substr(0, slash), true);
        }
        kinds_.emplace(entry.name, entry.folder);
        return PackedNameFate::Keep;
    }

  private:
    std::unordered_map<std::string, bool> kinds_;
};

}  // namespace

std::vector<PackedNameFate> ResolveNameClashes(const std::vector<PackedName>& entries) {
    std::vector<PackedNameFate> fates(entries.size(), PackedNameFate::Keep);
    TakenNames taken;
    for (const bool exactPass : {true, false}) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].exact == exactPass) {
                fates[i] = taken.Take(entries[i]);
            }
        }
    }
    return fates;
}

}  // namespace vantrel::zip_detail
