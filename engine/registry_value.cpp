/*
 * Reads one registry value into a small tagged record and uses it to test whether either of two
 * control class keys names an existing file. Every failure inside ReadRegistryValue ends in the
 * empty record, so its caller only has to test the text.
 */
#include "engine/registry_value.h"

#include "engine/side_files.h"
#include "ui/registry.h"

#include <cstring>

namespace engine {

const char kFlashKey1[] = "\\CLSID\\{1171A62F-05D2-11D1-83FC-00A0C9089C5A}\\InprocServer32";
const char kFlashKey2[] = "\\CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";

std::string RegistryValue::AsText() const {
    switch (kind) {
        case Kind::Text: return text;
        case Kind::Number: return std::to_string(number);
        default: return {};
    }
}

RegistryValue ReadRegistryValue(HKEY root, const std::string& keyPath, const std::string& valueName) noexcept {
    RegistryValue value;
    try {
        ui::Registry registry(root);
        if (!registry.OpenKeyReadOnly(keyPath)) return value;
        auto data = registry.ReadData(valueName);
        if (!data) return value;
        switch (data->type) {
            case REG_SZ:
            case REG_EXPAND_SZ:
                value.kind = RegistryValue::Kind::Text;
                // find gives npos when no zero byte is stored, and substr then keeps every byte.
                value.text = data->bytes.substr(0, data->bytes.find('\0'));
                break;
            case REG_DWORD:
                if (data->bytes.size() >= 4) {
                    value.kind = RegistryValue::Kind::Number;
                    // The four bytes are copied into a signed 32-bit number, so 0xFFFFFFFF reads
                    // as -1 and AsText gives "-1".
                    std::memcpy(&value.number, data->bytes.data(), 4);
                }
                break;
            case REG_BINARY:
                if (data->complete) {
                    value.kind = RegistryValue::Kind::Text;
                    value.text = data->bytes;
                }
                break;
            default:
                break;
        }
    } catch (...) {
        value = RegistryValue{};
    }
    return value;
}

bool FlashControlFileRegistered(HKEY root) noexcept {
    for (const char* key : {kFlashKey1, kFlashKey2}) {
        try {
            std::string file = ReadRegistryValue(root, key, "").AsText();
            // The catch inside the loop lets a failure on the first key still go on to the second.
            if (!file.empty() && FileExists(file)) return true;
        } catch (...) {
        }
    }
    return false;
}

}  // namespace engine
