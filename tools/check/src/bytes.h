// Bounds-checked little-endian reads over a file held in memory. Every read
// past the end yields nothing instead of touching memory it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace check {

using Bytes = std::span<const std::uint8_t>;

inline bool fits(Bytes bytes, std::uint64_t offset, std::uint64_t count) {
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

inline std::optional<std::uint16_t> readU16(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 2))
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::optional<std::uint32_t> readU32(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 4))
        return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline std::optional<std::uint32_t> readU32BigEndian(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 4))
        return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

inline std::optional<std::uint16_t> readU16BigEndian(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 2))
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// True when the bytes at offset spell tag exactly.
inline bool hasTag(Bytes bytes, std::uint64_t offset, const char* tag) {
    const std::string text(tag);
    if (!fits(bytes, offset, text.size()))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (bytes[offset + i] != static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

// Four bytes as printable text for messages: "WAVE", "ACON", or hex when
// they are not printable.
std::string tagText(Bytes bytes, std::uint64_t offset);

} // namespace check
