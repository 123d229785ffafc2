/*
 * Checks SHA-256 digests, as lowercase hexadecimal, for known inputs hashed in one call and again
 * in small pieces. Both ways must give the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Sha256.h"

namespace qv {
namespace {

// The FIPS 180 examples and lengths around the block and padding boundaries, against
// digests computed by sha256sum.
TEST(Sha256, KnownDigestsWholeAndInPieces) {
    // 55 bytes are the most that fit one 64-byte block with the padding byte and the 8-byte
    // length; 56 spill into a second, and 64 leave all the padding to the next.
    const struct {
        std::string entrada;
        const char* digest;
    } casos[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(Sha256::Of(c.entrada), c.digest) << c.entrada.size();
        Sha256 piezas;
        // Seven does not divide 64, so on long inputs pieces straddle blocks: the tenth covers
        // bytes 63 to 69. Empty input adds nothing.
        for (std::size_t i = 0; i < c.entrada.size(); i += 7) piezas.Add(std::string_view(c.entrada).substr(i, 7));
        EXPECT_EQ(piezas.Hex(), c.digest) << c.entrada.size() << " in pieces of 7";
    }
}

}  // namespace
}  // namespace qv
