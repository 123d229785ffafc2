"""Invoices of 5 lines each in one stream, cut into logical documents by LINEAS.FACTURA, with
a sum and "Pagina X de Y": writes DIR/invoice.json (the template) and DIR/invoices-N.json for
each N given (N invoices). Used by bench/logical-documents.sh and scripts/cluster-test.sh.

Usage: python3 bench/invoices.py DIR N...
"""
import json
import sys


def text(formula, **rest):
    return {"cType": "TText", "hObject": {"cText": formula, "nFontSize": 9, **rest}}


TEMPLATE = {
    "nPaperWidth": 210, "nPaperHeight": 297,
    "hLogicalDocumentBreak": {"cDetailGroup": "LINEAS", "aFields": ["FACTURA"]},
    "hAcumVars": {"total": {"tipo": "numero", "formula": "LINEAS.IMPORTE"}},
    "aObjects": [
        {"cType": "TText", "cId": "titulo", "nLeft": 15, "nTop": 15, "nWidth": 180, "nHeight": 8,
         "cText": "'Factura'", "nFontSize": 14},
        {"cType": "TTable", "cId": "lineas", "nLeft": 15, "nTop": 30, "nWidth": 180, "nHeight": 240,
         "hSections": {
             "detail": {"aLines": [{"nHeight": 6, "aCells": [
                 {"nWidth": 40, "hContent": text("LINEAS.FACTURA")},
                 {"nWidth": 100, "hContent": text("LINEAS.ARTICULO")},
                 {"nWidth": 40, "hContent": text("Str(LINEAS.IMPORTE, 10, 2)", cTextAlign="right")}]}]},
             "footer": {"aLines": [{"nHeight": 6, "aCells": [
                 {"nWidth": 140, "hContent": text("'Total'")},
                 {"nWidth": 40, "hContent": text("Str(SUM.total, 10, 2)", cTextAlign="right")}]}]}}},
        {"cType": "TText", "cId": "pie", "nLeft": 15, "nTop": 280, "nWidth": 180, "nHeight": 5,
         "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"},
    ]}


def main():
    work, counts = sys.argv[1], sys.argv[2:]
    json.dump(TEMPLATE, open(f"{work}/invoice.json", "w"))
    for n in counts:
        lines = [{"FACTURA": f"F{d:06d}", "ARTICULO": f"Articulo {i}", "IMPORTE": 10 * i + 0.5}
                 for d in range(1, int(n) + 1) for i in range(1, 6)]
        json.dump({"DetalleVar": {"LINEAS": lines}}, open(f"{work}/invoices-{n}.json", "w"))


if __name__ == "__main__":
    main()
