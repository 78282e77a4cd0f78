// INI files from outside (path.ini, configuration texts, files of Windows tools in GBK): read, or refused
// with ServiceError when the text is neither UTF-8 nor GBK; every lookup answers, and what is written reads
// back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_sandbox.h"
#include "services/ini_file.h"
#include "services/service_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantrel::IniFile;
    IniFile ini;
    try {
        ini = IniFile::Parse(vantrel::fuzz::AsText(data, size));
    } catch (const vantrel::ServiceError&) {
        return 0;
    }
    for (const std::string& section : ini.Sections()) {
        for (const std::string& key : ini.Keys(section)) {
            if (!ini.HasKey(section, key)) {
                vantrel::fuzz::Fail("a listed key is not found: [" + section + "] " + key);
            }
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadString(section, key, "");
        }
    }
    const std::string text = ini.ToText();
    if (IniFile::Parse(text).ToText() != text) {
        vantrel::fuzz::Fail("a written INI text reads back differently:\n" + text);
    }
    return 0;
}
