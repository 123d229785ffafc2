#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// SHA-256 (FIPS 180-4), fed in pieces: files of any size are hashed without holding them.
class Sha256 {
  public:
    Sha256();
    Sha256& Add(std::string_view bytes);
    // The digest as 64 lower-case hex digits; the object is spent after it.
    std::string Hex();

    static std::string Of(std::string_view bytes) { return Sha256().Add(bytes).Hex(); }

  private:
    void Block(const unsigned char* p);
    std::array<std::uint32_t, 8> h_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t used_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace qv
