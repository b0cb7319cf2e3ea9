// The settings file reader: any bytes. Printing what was read is stable, a file without carriage
// returns comes back byte for byte, keys written read back through the bytes, and the settings
// the program reads from any file survive being written and read again.
#include "FuzzCheck.h"
#include "services/uAppSettings.h"
#include "services/uIniFile.h"

#include <QByteArray>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

// A name or value as the program writes them: no line breaks, no blanks at either end; names
// also without the characters that make a line a header, a comment or a key.
std::string Token(FuzzedDataProvider& input, bool isName) {
    std::string token = input.ConsumeRandomLengthString(16);
    for (char& c : token) {
        const bool lineBreak = c == '\n' || c == '\r';
        const bool special = c == '[' || c == ']' || c == '=' || c == ';' || c == '#';
        if (lineBreak || (isName && special))
            c = '_';
    }
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t'))
        token.erase(0, 1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
        token.pop_back();
    if (isName && token.empty())
        token = "K";
    return token;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SameSettings(const TAppSettings& a, const TAppSettings& b) {
    return a.COM == b.COM && a.SpeedIndex == b.SpeedIndex && a.IP == b.IP && a.Port == b.Port &&
           a.TCPActive == b.TCPActive && a.RelayPort == b.RelayPort && a.AutoUpdate == b.AutoUpdate &&
           a.Logging == b.Logging && a.Debugging == b.Debugging && a.AutoFW == b.AutoFW &&
           a.AutoID == b.AutoID && a.UTCTime == b.UTCTime && a.CloseConfirm == b.CloseConfirm &&
           a.FilterLog == b.FilterLog && a.SaveNodes == b.SaveNodes && a.MetricSystem == b.MetricSystem &&
           a.RelayAllow == b.RelayAllow;
}

void CheckPrinting(const QByteArray& bytes) {
    const QByteArray printed = TIniFile::FromBytes(bytes).ToBytes();
    FUZZ_CHECK(TIniFile::FromBytes(printed).ToBytes() == printed, "printing is not stable");
    if (!bytes.contains('\r') && (bytes.isEmpty() || bytes.endsWith('\n')))
        FUZZ_CHECK(printed == bytes, "a plain file does not come back as it was");
}

void CheckSettings(const QByteArray& bytes) {
    TIniFile ini = TIniFile::FromBytes(bytes);
    const TAppSettings read = ReadSettings(ini);
    FUZZ_CHECK(read.SpeedIndex >= 0 && read.SpeedIndex <= 4, "speed index %d", read.SpeedIndex);
    WriteSettings(read, "9.9.9 (build 9)", ini);
    const TAppSettings again = ReadSettings(TIniFile::FromBytes(ini.ToBytes()));
    FUZZ_CHECK(SameSettings(read, again), "settings changed by writing them back");
}

void CheckWrittenKey(const QByteArray& bytes, FuzzedDataProvider& input) {
    TIniFile ini = TIniFile::FromBytes(bytes);
    const std::string section = Token(input, true), key = Token(input, true), value = Token(input, false);
    const std::string otherSection = Token(input, true), otherKey = Token(input, true);
    const std::optional<std::string> other = ini.Value(otherSection, otherKey);
    ini.WriteString(section, key, value);
    const TIniFile reread = TIniFile::FromBytes(ini.ToBytes());
    FUZZ_CHECK(ini.Value(section, key) == value, "[%s] %s not written", section.c_str(), key.c_str());
    FUZZ_CHECK(reread.Value(section, key) == value, "[%s] %s reads back otherwise", section.c_str(),
               key.c_str());
    if (Lower(section) != Lower(otherSection) || Lower(key) != Lower(otherKey))
        FUZZ_CHECK(reread.Value(otherSection, otherKey) == other, "writing [%s] %s changed [%s] %s",
                   section.c_str(), key.c_str(), otherSection.c_str(), otherKey.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file is what precedes the first 0xFF byte; what follows picks a key to write.
    const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0xFF, size));
    const size_t fileSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(fileSize));
    CheckPrinting(bytes);
    CheckSettings(bytes);
    if (split != nullptr) {
        FuzzedDataProvider input(split + 1, size - fileSize - 1);
        CheckWrittenKey(bytes, input);
    }
    return 0;
}
