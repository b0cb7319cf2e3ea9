#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// "--name VALUE", "--name=VALUE", or a flag without value. Apply returns what is wrong, or "".
struct TToolOption {
    std::string Name;
    std::string ValueName; // empty for a flag
    std::function<std::string(const std::string& value)> Apply;
};

// A flag that sets `flag`.
TToolOption FlagOption(std::string name, bool& flag);

// Applies the options among args in their order; arguments that do not begin with "-" (and "-"
// itself) are positional. Returns what is wrong, or "" when all is well.
std::string ParseOptions(const std::vector<std::string>& args, const std::vector<TToolOption>& options,
                         std::vector<std::string>& positional);

// The options as the usage text lists them, one a line.
std::string OptionList(const std::vector<TToolOption>& options);

// A number 0..255 as the gateway's fields have it, without blanks before it; "" or what is wrong.
std::string ReadByteArgument(std::string_view text, std::string_view what, uint8_t& value);

// A count from 1 to highest, digits alone; "" or what is wrong, naming what is counted ("bytes").
std::string ReadCountArgument(const std::string& text, long long highest, std::string_view unit,
                              size_t& value);

// A file name for an option: it may not be empty; "" or what is wrong.
std::string ReadFileArgument(const std::string& value, std::string& fileName);
