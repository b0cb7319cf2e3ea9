/*
 * Turns command line arguments into calls of the options' Apply functions and checks the values
 * they get. ParseOptions matches names, finds each value and puts the option's name before
 * whatever Apply complains about. The Read functions are meant for use inside such an Apply: they
 * return an error text or "", and store the result only on success.
 */
#include "uOptions.h"

#include "core/uCommandLineText.h"
#include "core/uTelegram.h"
#include "model/uTextFormat.h"

#include <algorithm>
#include <utility>

// The flag is held by reference and must live as long as the option.
TToolOption FlagOption(std::string name, bool& flag) {
    return {std::move(name), "", [&flag](const std::string&) {
                flag = true;
                return std::string();
            }};
}

std::string ParseOptions(const std::vector<std::string>& args, const std::vector<TToolOption>& options,
                         std::vector<std::string>& positional) {
    // Stops at the first error; options before it have already been applied.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.front() != '-') {
            positional.push_back(arg);
            continue;
        }
        // Only the first "=" splits, so "--name=a=b" gives the value "a=b". Without one, substr
        // takes the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto option =
            std::find_if(options.begin(), options.end(), [&name](const auto& o) { return o.Name == name; });
        if (option == options.end())
            return UnknownOptionText(name);
        std::string value;
        if (!option->ValueName.empty()) {
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return name + " needs a value " + option->ValueName;
        } else if (equals != std::string::npos) {
            return name + " takes no value";
        }
        if (const std::string error = option->Apply(value); !error.empty())
            return name + ": " + error;
    }
    return {};
}

std::string OptionList(const std::vector<TToolOption>& options) {
    std::string text;
    for (const auto& option : options)
        text += "  " + option.Name + (option.ValueName.empty() ? "" : " " + option.ValueName) + '\n';
    return text;
}

std::string ReadByteArgument(std::string_view text, std::string_view what, uint8_t& value) {
    const auto number = ReadByteField(text);
    // The test for empty text must come before front(), which needs a character.
    if (!number || text.empty() || text.front() == ' ' || text.front() == '\t')
        return std::string(what) + " must be a number 0..255, not \"" + std::string(text) + "\"";
    value = *number;
    return {};
}

std::string ReadCountArgument(const std::string& text, long long highest, std::string_view unit,
                              size_t& value) {
    const auto count = ReadInteger(text);
    // Blanks and "+" are refused anywhere in the text, so "+5" and "5 " fail. The unit is printed
    // with its length because a string_view need not end in a zero byte.
    if (!count || *count < 1 || *count > highest || text.find_first_of(" \t+") != std::string::npos)
        return FormatPattern("expected a number of %.*s from 1 to %lld, not \"%s\"",
                             static_cast<int>(unit.size()), unit.data(), highest, text.c_str());
    value = static_cast<size_t>(*count);
    return {};
}

std::string ReadFileArgument(const std::string& value, std::string& fileName) {
    if (value.empty())
        return "FILE must not be empty";
    fileName = value;
    return {};
}
