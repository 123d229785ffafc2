#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"

namespace qv {

// Turns a content into a symbol record: a row of modules for EAN-13, EAN-8, Code 128
// and GS1-128, a module matrix for QR Code and DataMatrix, or an error record with the
// reason. It keeps no state; the barcode object and the formula function Barcode make
// one per symbol.
class TBarcodeUtil : public TObject {
  public:
    TBarcodeUtil() = default;

    // {"tipo": "barcode", "barcodeTipo", "texto", "bits" or "matriz", margins,
    // "mostrarTexto"}, or {"tipo", "barcodeTipo": "", "texto": "", "error"}.
    Hash Crear(const Value& content, const Value& type) const;
    // "EAN13", "EAN8", "CODE128", "EAN128", "DATAMATRIX", "QR", or "" when unknown.
    static std::string NormalizarTipo(const Value& type);

    // The Code 128 symbol values of s from the start character to the check value
    // (the stop excluded); false when s holds a character the symbology cannot carry.
    static bool Code128Valores(std::string_view s, bool gs1, std::vector<int>& valores);

  private:
    // The n digits of s with their check digit appended, or s when it already ends in
    // it; "" for anything else.
    static std::string ConDigitoControl(const std::string& s, std::size_t n, int control);
    static Hash CrearEAN13(const std::string& s);
    // -1 when there are too few digits.
    static int DigitoControlEAN13(std::string_view digitos);
    static Hash CrearEAN8(const std::string& s);
    static int DigitoControlEAN8(std::string_view digitos);
    static Hash CrearCode128(const std::string& s, bool gs1);
    static std::string Code128Bits(const std::vector<int>& valores);
    static std::size_t DigitRun(std::string_view s, std::size_t desde);
    static void PatternBits(std::string& bits, std::string_view anchos);
    static std::string Ean13Bits(std::string_view digitos);
    static std::string Ean8Bits(std::string_view digitos);
    static Hash Lineal(std::string_view tipo, const std::string& texto, std::string bits,
                       int izquierdo, int derecho);
    static Hash Matriz(std::string_view tipo, const std::string& texto, const Array& matriz,
                       int margen);
    static Hash Error(std::string_view mensaje);
    static std::string ValorAString(const Value& value);
    static bool EsDigitos(std::string_view s) noexcept;
    static std::string SoloLetrasNumerosAscii(std::string_view s);
};

}  // namespace qv
