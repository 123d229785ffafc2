/*
 * Names the hash keys used by table code as constants built at compile time. Being inline, each
 * constant is one object shared by all files that include the header; constinit makes the build
 * fail if one would need initialising at run time, so they can be used from any static
 * initialiser. The constant's name is kClave plus the key with its first letter capitalised, and
 * the list is sorted by key, ignoring case.
 */
#pragma once

#include "engine/core/Str.h"

namespace qv {

// The keys a table looks up in its sections, lines, cells and records, most of them on
// every record: hashed while compiling, and shared by the table's files so that each
// remembers one position.
inline constinit const Clave kClaveABreakExpressions{"aBreakExpressions"};
inline constinit const Clave kClaveACells{"aCells"};
inline constinit const Clave kClaveALines{"aLines"};
// Without a type prefix: the spelling under which TRectangle and TQvBarcode write nHeight into
// their records, just as "ancho" carries nWidth.
inline constinit const Clave kClaveAlto{"alto"};
inline constinit const Clave kClaveAncho{"ancho"};
inline constinit const Clave kClaveARegistrosDetalleRuntime{"aRegistrosDetalleRuntime"};
inline constinit const Clave kClaveAResetAcumuladores{"aResetAcumuladores"};
inline constinit const Clave kClaveBordeInferior{"bordeInferior"};
inline constinit const Clave kClaveCBreakExpression{"cBreakExpression"};
inline constinit const Clave kClaveCColor{"cColor"};
inline constinit const Clave kClaveCColorFormula{"cColorFormula"};
inline constinit const Clave kClaveCConditionFormula{"cConditionFormula"};
// TQvBarcode reads this key, "lError" and "valor" from the result of its content formula, so the
// spellings have to agree.
inline constinit const Clave kClaveCError{"cError"};
inline constinit const Clave kClaveCFillColor2{"cFillColor2"};
inline constinit const Clave kClaveCFillColor3{"cFillColor3"};
inline constinit const Clave kClaveCFillStyle{"cFillStyle"};
inline constinit const Clave kClaveCGroupExpression{"cGroupExpression"};
inline constinit const Clave kClaveCHeightMode{"cHeightMode"};
// Sorted under "col", after "cHeightMode": the c belongs to the word and is no prefix, unlike in
// "cColor".
inline constinit const Clave kClaveColorBorde{"colorBorde"};
inline constinit const Clave kClaveCPageBreakCondition{"cPageBreakCondition"};
inline constinit const Clave kClaveCSuppressCondition{"cSuppressCondition"};
inline constinit const Clave kClaveCType{"cType"};
inline constinit const Clave kClaveDetail{"detail"};
// The one key in the list that begins with a capital; the constant's name does not show it.
inline constinit const Clave kClaveDetalleVar{"DetalleVar"};
inline constinit const Clave kClaveGroupFooter{"groupFooter"};
inline constinit const Clave kClaveGroupHeader{"groupHeader"};
inline constinit const Clave kClaveHBackground{"hBackground"};
inline constinit const Clave kClaveHBorder{"hBorder"};
inline constinit const Clave kClaveHContent{"hContent"};
// "header" and "hHeader" below are two different keys, told apart in the constants by a single H.
inline constinit const Clave kClaveHeader{"header"};
inline constinit const Clave kClaveHGroup{"hGroup"};
inline constinit const Clave kClaveHHeader{"hHeader"};
inline constinit const Clave kClaveHObject{"hObject"};
inline constinit const Clave kClaveHPadding{"hPadding"};
inline constinit const Clave kClaveHReservedSpace{"hReservedSpace"};
inline constinit const Clave kClaveHSections{"hSections"};
inline constinit const Clave kClaveHZebraPattern{"hZebraPattern"};
inline constinit const Clave kClaveIndex{"index"};
inline constinit const Clave kClaveLAlsoOnEmptyGroup{"lAlsoOnEmptyGroup"};
inline constinit const Clave kClaveLConcatNextDataLine{"lConcatNextDataLine"};
inline constinit const Clave kClaveLDatosMuestraRuntime{"lDatosMuestraRuntime"};
inline constinit const Clave kClaveLEnabled{"lEnabled"};
inline constinit const Clave kClaveLError{"lError"};
inline constinit const Clave kClaveLFixedSeparators{"lFixedSeparators"};
inline constinit const Clave kClaveLFooterOnBottom{"lFooterOnBottom"};
inline constinit const Clave kClaveLForceAccumulators{"lForceAccumulators"};
inline constinit const Clave kClaveLIgnoreEmpty{"lIgnoreEmpty"};
inline constinit const Clave kClaveLine{"line"};
inline constinit const Clave kClaveLKeepTogether{"lKeepTogether"};
inline constinit const Clave kClaveLKeepWithPrevious{"lKeepWithPrevious"};
inline constinit const Clave kClaveLPageBreakAfter{"lPageBreakAfter"};
inline constinit const Clave kClaveLPageBreakBefore{"lPageBreakBefore"};
inline constinit const Clave kClaveLRegistrosDetalleGlobalRuntime{"lRegistrosDetalleGlobalRuntime"};
inline constinit const Clave kClaveLRepeatAsHeader{"lRepeatAsHeader"};
inline constinit const Clave kClaveLSemanticDataRuntime{"lSemanticDataRuntime"};
inline constinit const Clave kClaveLSkipEmptyValues{"lSkipEmptyValues"};
// Also a persisted member of TObjectBase, and the key its HashVisible looks for in a condition's
// result.
inline constinit const Clave kClaveLVisible{"lVisible"};
// TObjectBase records hold no "nBottom" or "nRight"; there NBottom and NRight work them out from
// position and size.
inline constinit const Clave kClaveNBottom{"nBottom"};
inline constinit const Clave kClaveNFillOpacity{"nFillOpacity"};
inline constinit const Clave kClaveNHeight{"nHeight"};
inline constinit const Clave kClaveNLeft{"nLeft"};
inline constinit const Clave kClaveNLinea{"nLinea"};
inline constinit const Clave kClaveNRecordsExamined{"nRecordsExamined"};
// Three keys start alike and must not be mixed up: this one, "nRegistroBase" and
// "nRegistroFinRuntime".
inline constinit const Clave kClaveNRegistro{"nRegistro"};
inline constinit const Clave kClaveNRegistroBase{"nRegistroBase"};
inline constinit const Clave kClaveNRegistroFinRuntime{"nRegistroFinRuntime"};
inline constinit const Clave kClaveNRight{"nRight"};
inline constinit const Clave kClaveNRounded{"nRounded"};
inline constinit const Clave kClaveNTop{"nTop"};
inline constinit const Clave kClaveNTotalRegistrosRuntime{"nTotalRegistrosRuntime"};
inline constinit const Clave kClaveNWidth{"nWidth"};
inline constinit const Clave kClaveTexto{"texto"};
inline constinit const Clave kClaveTipo{"tipo"};
inline constinit const Clave kClaveValor{"valor"};
// The place keys of drawable records: TRectangle and TQvBarcode fill "x" from nLeft and "y" from
// nTop.
inline constinit const Clave kClaveX{"x"};
inline constinit const Clave kClaveY{"y"};

}  // namespace qv
