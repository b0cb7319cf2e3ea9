#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

// A settings file that keeps what it does not know: unknown sections, keys, comments and
// the order of everything stay as they were; written keys change in place or are appended
// to their section. Section and key names compare without regard to case.
class TIniFile {
public:
    static TIniFile FromBytes(const QByteArray& bytes);
    QByteArray ToBytes() const;

    // A missing file reads as empty; any other failure gives the reason.
    static std::optional<TIniFile> LoadFromFile(const QString& path, QString& error);
    // Atomic: the old file stays whole when writing fails. Empty on success, else the reason.
    QString SaveToFile(const QString& path) const;

    // False for text with no [SECTION] line (another kind of file, a damaged one): every key the
    // program reads lives in a section, so nothing of it can be read.
    bool Understood() const;

    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal text only; anything else gives the fallback.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    // True exactly when the value starts with "1"; a missing or empty value gives the fallback.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    struct TLine {
        std::string Text;    // the line as it stands in the file
        std::string Section; // the section the line belongs to
        std::string Key;     // set for key lines
        std::string Value;
        bool IsHeader = false;
        bool IsKey = false;
    };

    const TLine* FindKey(const std::string& section, const std::string& key) const;
    size_t InsertPosition(const std::string& section) const;

    std::vector<TLine> Lines;
    bool CRLF = false;
};
