/*
 * Runs two commands that need no gateway: one loads a firmware directory and prints its log and
 * images as JSON lines, the other turns a hardware report into text lines. Both take the arguments
 * after the command's name and return 2 for wrong usage, 1 when the work failed and 0 otherwise.
 */
#include "uFirmwareCommands.h"

#include "core/uCommandLineText.h"
#include "diagnostics/uHardwareInfo.h"
#include "firmware/uFirmwareRepository.h"
#include "uEventJson.h"

#include <QByteArray>
#include <ostream>

namespace {

// The digest is raw bytes, so it is printed as two upper-case hex digits per byte: the bytes AB
// and 05 become "AB05".
void PrintImage(std::ostream& out, const TFirmware& image) {
    const QByteArray digest(reinterpret_cast<const char*>(image.SHA256.data()),
                            static_cast<qsizetype>(image.SHA256.size()));
    TJsonWriter json;
    json.BeginObject()
        .Field("Name", image.Name)
        .Field("Type", image.Type)
        .Field("Version", image.Version)
        .Field("Size", image.Size)
        .Field("Blocks", image.Blocks)
        .Field("CRC", image.CRC)
        .Field("SHA256", digest.toHex().toUpper().toStdString())
        .Field("FileName", image.FileName)
        .Field("FileDate", image.FileDate)
        .Field("Loaded", image.Loaded)
        .EndObject();
    out << json.Text() << '\n';
}

} // namespace

int FirmwareCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                    std::ostream& err) {
    if (args.size() > 1) {
        err << CommandLineErrorText("zarnet firmware", UnexpectedArgumentText(args[1]));
        return 2;
    }
    // An empty DIR, as an unset shell variable in quotes gives, counts as missing.
    if (args.empty() || args[0].empty()) {
        err << "usage: zarnet firmware DIR\n";
        return 2;
    }
    TFirmwareRepository repository;
    // Set before Load so that its messages are caught. They share the output with the images and
    // come before them.
    repository.OnLog = [&out](TBaseClass*, const std::string& category, const std::string& text) {
        TJsonWriter json;
        WriteDebugLine(json, category, text);
        out << json.Text() << '\n';
    };
    const bool loaded = repository.Load(args[0]);
    // Images are listed even when Load reports failure, so the output can hold objects although
    // the result is 1.
    for (const auto& image : repository.Firmwares)
        PrintImage(out, *image);
    return loaded ? 0 : 1;
}

int HardwareInfoCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                        std::ostream& err) {
    if (args.size() > 1) {
        err << CommandLineErrorText("zarnet hwinfo", UnexpectedArgumentText(args[1]));
        return 2;
    }
    if (args.empty()) {
        err << "usage: zarnet hwinfo TEXT\n";
        return 2;
    }
    // The report is converted completely before printing, so a failure leaves the output empty. An
    // empty TEXT is passed on too, unlike an empty DIR above.
    const auto lines = HardwareReportLines(args[0]);
    if (!lines) {
        err << "Error converting payload\n";
        return 1;
    }
    for (const std::string& line : *lines)
        out << line << '\n';
    return 0;
}
