#pragma once

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string_view>

// A leading 0xFF byte asks for input the harness writes from the rest of the data; anything else is
// taken as it stands, so real files serve as seeds.
template <typename WrittenCheck, typename TextCheck>
void DispatchFuzzInput(const uint8_t* data, size_t size, WrittenCheck written, TextCheck text) {
    if (size > 0 && data[0] == 0xFF) {
        FuzzedDataProvider input(data + 1, size - 1);
        written(input);
    } else {
        text(std::string_view(reinterpret_cast<const char*>(data), size));
    }
}
