/*
 * Holds the reference entries for the formula functions as one constant table that callers read
 * through a single accessor. Each entry is five pieces of text: the name, the argument list, the
 * kind of result, the category and a one-line description. The entries carry no function pointers,
 * so they describe calls without carrying them out, and a change in how a function behaves has to
 * be written into its entry by hand. In argument lists, square brackets mark an argument that may
 * be left out, "= value" gives the default used in its place, and "..." stands for a variable
 * number of arguments.
 */
#include "engine/formula/TCatalogoFunciones.h"

namespace qv {

// Kept in name order by hand (ignoring case): the tests check the order and that the
// list matches the library registry and the engine's own names, so an added function
// that is not described here fails them.
const std::vector<TFuncionDocumentada>& CatalogoFunciones() {
    // Built once, on the first call; the language makes that initialisation safe when several
    // threads arrive together. Fields are filled by position and all five are string_view, so
    // swapped columns still compile: in the Len row, the first "text" is the argument, "number"
    // the result and the second "text" the category. Adjacent literals join with nothing between
    // them, hence the blank ending each continued piece; a lost comma between columns would merge
    // two fields and leave descripcion empty. The order matches comparison in lower case, where
    // '_' sorts before 'r': rt_MemoRead precedes RTrim, while upper-case comparison would reverse
    // them.
    static const std::vector<TFuncionDocumentada> kCatalogo{
        {"Abs", "number", "number", "number",
         "Absolute value; a numeric text is read as a number."},
        {"AddDays", "date, days", "date", "date",
         "The date moved by a number of days (back when negative)."},
        {"AllTrim", "text", "text", "text", "The text without leading and trailing blanks."},
        {"AskString", "prompt, askEveryRecord, default = \"\", maxLength = 0", "text", "other",
         "The host's answer to the question prompt, else default; cut to maxLength bytes when "
         "above 0 (askEveryRecord is for the host only)."},
        {"At", "search, text", "number", "text",
         "1-based byte position of the first occurrence of search in text; 0 when absent or search "
         "is empty."},
        {"ATrim", "text", "text", "text", "Same as AllTrim."},
        {"Barcode", "content, type", "barcode", "barcode",
         "A barcode of type EAN13, EAN8, Code128, EAN128, DataMatrix or QR for an object that "
         "draws one; its text is empty."},
        {"Chr", "code", "text", "text",
         "The single byte whose value is code modulo 256 (ASCII below 128)."},
        {"Cond", "condition, ifTrue, ifFalse", "any", "logic", "Same as IIf."},
        {"Contains", "text, part", "logical", "text",
         "Whether part occurs in text; true for an empty part, false when either is NULL."},
        {"CToD", "text", "date", "date", "Reads a day/month/year text; a two-digit year is 20yy."},
        {"Date", "", "date", "date", "Today's date."},
        {"Date$", "date", "text", "date", "Same as DToC."},
        {"DateYMD", "year, month, day", "date", "date",
         "The date of a year, month and day; an error for a day that does not exist."},
        {"Dow", "date", "number", "date", "Day of the week, 1 for Sunday to 7 for Saturday."},
        {"DToC", "date", "text", "date", "The date as dd/mm/yyyy."},
        {"DToS", "date", "text", "date",
         "The date as eight digits yyyymmdd, which sort as dates do."},
        {"Empty", "value", "logical", "logic",
         "True for NULL, false, 0, a blank text and an empty list; false for anything else."},
        {"Exp10", "number", "number", "number", "10 raised to the number."},
        {"FStr", "value, mask", "text", "number", "Same as Transform."},
        {"GroupChanged", "expression", "logical", "record",
         "Whether expression differs from its value on the previous record; true on the first "
         "record."},
        {"Hour", "[time]", "number", "date",
         "The hour 0-23 of an hh:mm text (a date before it is skipped); the current hour without "
         "argument."},
        {"If", "condition, ifTrue, ifFalse", "any", "logic", "Same as IIf."},
        {"IIf", "condition, ifTrue, ifFalse", "any", "logic",
         "ifTrue when condition holds, else ifFalse; only the chosen one is evaluated."},
        {"Int", "number", "number", "number", "The integer part, cut toward zero."},
        {"IsFirstRecord", "", "logical", "record",
         "Whether the current detail record is the first."},
        {"IsLastRecord", "", "logical", "record", "Whether the current detail record is the last."},
        {"IsNull", "value", "logical", "logic", "Whether the value is NULL (missing)."},
        {"LastPage", "", "logical", "page",
         "Whether this is the last page; always false in a table's page-break condition."},
        {"LastPageBy", "key", "logical", "page",
         "Whether this is the last page printed for the current value of key."},
        {"Left", "text, count", "text", "text", "The first count characters of the text."},
        {"Len", "text", "number", "text",
         "Number of characters of the text (characters, not bytes)."},
        {"LoadFile", "path, default = \"\"", "text", "file",
         "The whole content of a file (tried as given, then under public/); default when it is "
         "missing or not allowed."},
        {"Lower", "text", "text", "text", "The text in lower case."},
        {"LTrim", "text", "text", "text", "The text without leading blanks."},
        {"Max", "value, ...", "any", "number",
         "The largest argument; numbers compare as numbers, other values only with their own kind; "
         "NULL without arguments."},
        {"Mid", "text, start, [length]", "text", "text", "Same as SubStr."},
        {"Month", "date", "number", "date", "The month of the date, 1 to 12."},
        {"Next", "expression", "any", "record",
         "The expression evaluated on the next record; NULL on the last."},
        {"Now", "", "date", "date", "Today's date, as Date() (no time of day)."},
        {"NULL", "", "NULL", "logic", "The missing value."},
        {"Page", "", "number", "page", "The current page number."},
        {"PageBy", "key", "number", "page",
         "The page number counted within the pages printed for the current value of key; 1 when "
         "unknown."},
        {"Pages", "", "number", "page", "The total number of pages."},
        {"Previous", "expression", "any", "record",
         "The expression evaluated on the previous record; NULL on the first."},
        {"ProjectPath", "withFile = false", "text", "file",
         "The template's folder, ending in a path separator; with withFile true, the template "
         "file's full path."},
        {"RAt", "search, text", "number", "text",
         "1-based byte position of the last occurrence of search in text; 0 when absent."},
        {"RecCount", "", "number", "record", "The number of detail records."},
        {"RecNo", "", "number", "record",
         "1-based number of the current detail record; 0 outside a record."},
        {"RGB", "red, green, blue", "text", "other",
         "The colour as #rrggbb; each component is clamped to 0-255."},
        {"Right", "text, count", "text", "text",
         "The last count characters of the text; all of it when shorter."},
        {"Round", "number, decimals = 0", "number", "number",
         "Rounds half away from zero to decimals places; a negative decimals rounds to tens, "
         "hundreds, ..."},
        {"rt_MemoRead", "path", "text", "file",
         "The whole content of a file, as LoadFile; empty when missing."},
        {"RTrim", "text", "text", "text", "The text without trailing blanks."},
        {"SToD", "text", "date", "date", "Reads an eight-digit yyyymmdd text."},
        {"Str", "number, width = 10, decimals = 0", "text", "number",
         "The number with decimals places, right-aligned in width characters; width asterisks when "
         "it does not fit."},
        {"StrPos", "text, search, n = 1", "number", "text",
         "0-based byte position of the n-th non-overlapping occurrence of search in text; -1 when "
         "there is none."},
        {"StrTran", "text, search, replace = \"\", start = 1, [count]", "text", "text",
         "Replaces search from character position start on: every occurrence, or the first count."},
        {"SubStr", "text, start, [length]", "text", "text",
         "length characters (the rest without it) from character position start; a negative start "
         "counts from the end."},
        {"Sum", "expression", "number", "record",
         "Running total of expression over the detail records up to the current one; all of them "
         "outside a record."},
        {"TotalPages", "", "number", "page", "Same as Pages."},
        {"TotalPagesBy", "key", "number", "page",
         "The number of pages printed for the current value of key, at least 1."},
        {"Transform", "value, mask", "text", "number",
         "Formats a number with a picture such as '999,999.99' ('@E' swaps point and comma), a "
         "date with '99/99/99' or '99/99/9999'; other values as they are."},
        {"Upper", "text", "text", "text", "The text in upper case."},
        {"Val", "text", "number", "number",
         "The number at the start of the text ('12.50 EUR' gives 12.50); 0 when there is none."},
        {"Year", "date", "number", "date", "The year of the date."},
    };
    // Hands out a reference to the one table, so a call after the first copies nothing, and
    // references to entries stay good until static objects are destroyed at program exit. The
    // views inside point at string literals, which live as long as the program; an entry made from
    // a temporary std::string would be left dangling. Since the vector is const and never changes
    // after it is built, threads can read it together without a lock. An alias is a full row of
    // its own: Cond, If and IIf each repeat the same arguments, result and category, so a change
    // to one must be made in all three.
    return kCatalogo;
}

}  // namespace qv
