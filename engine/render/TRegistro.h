#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Value.h"

namespace qv::render {

// A colour with its alpha, each 0 to 1.
struct TColor {
    double r = 0, g = 0, b = 0, a = 1;
};

// Read access to one renderable record: numbers, logicals, texts and colours with the
// lenient rules the engine's records need (a number may arrive as text).
class TRegistro {
  public:
    explicit TRegistro(const Hash& h);

    const Hash& hash() const { return h_; }
    bool Tiene(std::string_view key) const { return Buscar(key) != nullptr; }
    const Value& Get(std::string_view key) const;
    double Num(std::string_view key, double def = 0) const;
    // Num raised to at least 0.
    double NumNoNeg(std::string_view key, double def = 0) const;
    bool Bool(std::string_view key, bool def = false) const;
    // The text under key ("" when missing; numbers in their text form).
    std::string Texto(std::string_view key) const;
    std::string_view Vista(std::string_view key) const { return Get(key).AsStringView(); }
    // The colour under key; nullopt for "transparent", a missing key or an unreadable text.
    std::optional<TColor> Color(std::string_view key) const { return LeerColor(Vista(key)); }

    // "#rrggbb", "#rgb", "#rrggbbaa", rgb()/rgba() and the named CSS colours the engine
    // knows; nullopt for "transparent", a fully transparent colour or anything else.
    static std::optional<TColor> LeerColor(std::string_view text);
    // The text trimmed and lower-cased (ASCII): how keywords of records compare.
    static std::string Minusculas(std::string_view text);

  private:
    const Value* Buscar(std::string_view key) const;

    const Hash& h_;
    // Entry positions + 1 by the entries' own hashes: painters ask a record for thirty-odd
    // keys, most of them absent, and a scan per key cost more than drawing the record.
    static constexpr std::size_t kTabla = 128;
    std::array<std::uint8_t, kTabla> tabla_;
    bool conTabla_ = false;
};

}  // namespace qv::render
