#include "services/uIniFile.h"

#include "core/uAtomicFile.h"

#include <QFile>
#include <algorithm>
#include <charconv>

namespace {

std::string Trimmed(std::string_view text) {
    // A carriage return is a line end, never part of a name or value, wherever blanks hide it.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool IsComment(const std::string& trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

} // namespace

TIniFile TIniFile::FromBytes(const QByteArray& bytes) {
    TIniFile ini;
    ini.CRLF = bytes.contains("\r\n");
    std::string section;
    std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Carriage returns at a line's end are line ends, never data: a stray one before the last
        // line feed, or at the very end, must not turn up in a value after the next save.
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        TLine line;
        line.Text = std::string(raw);
        const std::string trimmed = Trimmed(raw);
        const size_t close = trimmed.find(']');
        if (!trimmed.empty() && trimmed.front() == '[' && close != std::string::npos) {
            section = Trimmed(std::string_view(trimmed).substr(1, close - 1));
            line.IsHeader = true;
        } else if (const size_t equals = trimmed.find('=');
                   equals != std::string::npos && !IsComment(trimmed)) {
            line.Key = Trimmed(std::string_view(trimmed).substr(0, equals));
            line.Value = Trimmed(std::string_view(trimmed).substr(equals + 1));
            line.IsKey = !line.Key.empty();
        }
        line.Section = section;
        ini.Lines.push_back(std::move(line));
    }
    return ini;
}

QByteArray TIniFile::ToBytes() const {
    const char* eol = CRLF ? "\r\n" : "\n";
    QByteArray bytes;
    for (const TLine& line : Lines) {
        bytes.append(line.Text.data(), static_cast<qsizetype>(line.Text.size()));
        bytes.append(eol);
    }
    return bytes;
}

std::optional<TIniFile> TIniFile::LoadFromFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.exists())
        return TIniFile();
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    return FromBytes(file.readAll());
}

QString TIniFile::SaveToFile(const QString& path) const {
    TAtomicFile file(path);
    const QByteArray bytes = ToBytes();
    file.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
    return file.Commit();
}

const TIniFile::TLine* TIniFile::FindKey(const std::string& section, const std::string& key) const {
    const auto found = std::find_if(Lines.begin(), Lines.end(), [&](const TLine& line) {
        return line.IsKey && SameName(line.Section, section) && SameName(line.Key, key);
    });
    return found == Lines.end() ? nullptr : &*found;
}

bool TIniFile::Understood() const {
    const auto blank = [](const TLine& line) {
        const std::string trimmed = Trimmed(line.Text);
        return trimmed.empty() || IsComment(trimmed);
    };
    return std::any_of(Lines.begin(), Lines.end(), [](const TLine& line) { return line.IsHeader; }) ||
           std::all_of(Lines.begin(), Lines.end(), blank);
}

std::optional<std::string> TIniFile::Value(const std::string& section, const std::string& key) const {
    if (const TLine* line = FindKey(section, key))
        return line->Value;
    return std::nullopt;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    return Value(section, key).value_or(fallback);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    const std::optional<std::string> text = Value(section, key);
    if (!text || text->empty())
        return fallback;
    const char* first = text->data();
    const char* last = first + text->size();
    if (*first == '+')
        ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last ? value : fallback;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    const std::optional<std::string> text = Value(section, key);
    if (!text || text->empty())
        return fallback;
    return text->front() == '1';
}

size_t TIniFile::InsertPosition(const std::string& section) const {
    std::optional<size_t> position;
    for (size_t i = 0; i < Lines.size(); ++i) {
        const TLine& line = Lines[i];
        if (SameName(line.Section, section) && (line.IsHeader || line.IsKey))
            position = i + 1;
    }
    return position.value_or(Lines.size());
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (const TLine* found = FindKey(section, key)) {
        TLine& line = Lines[static_cast<size_t>(found - Lines.data())];
        line.Value = value;
        line.Text = line.Key + "=" + value;
        return;
    }
    const bool sectionExists = std::any_of(Lines.begin(), Lines.end(), [&](const TLine& line) {
        return line.IsHeader && SameName(line.Section, section);
    });
    size_t position = InsertPosition(section);
    if (!sectionExists) {
        TLine header;
        header.Text = "[" + section + "]";
        header.Section = section;
        header.IsHeader = true;
        Lines.insert(Lines.begin() + static_cast<ptrdiff_t>(position), std::move(header));
        ++position;
    }
    TLine line;
    line.Text = key + "=" + value;
    line.Section = section;
    line.Key = key;
    line.Value = value;
    line.IsKey = true;
    Lines.insert(Lines.begin() + static_cast<ptrdiff_t>(position), std::move(line));
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}
