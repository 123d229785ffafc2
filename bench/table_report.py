"""The reference table report: template and data for N records.

A4, one table 170 mm wide with three columns (code 40 mm, description 90 mm, amount
40 mm), 5 mm detail lines in 8 pt, the header line on every page, zebra detail lines, a
group per 50 records closed by a footer with the group's subtotal (an accumulator reset
per group), a table footer with the grand total, and "page x of y" on every page.
With a third argument, the path of a picture, a logo on every page.
"""
import json
import sys


def celda(ancho, texto, extra=None):
    objeto = {"cText": texto, "nFontSize": 8}
    objeto.update(extra or {})
    return {"nWidth": ancho, "hContent": {"cType": "TText", "hObject": objeto}}


def plantilla(logo=None):
    derecha = {"cTextAlign": "right"}
    informe = {
        "cFormatVersion": "1.0", "cTemplateName": "Listado de referencia", "cPaperFormat": "a4",
        "hAcumVars": {
            "subtotal": {"tipo": "numero", "formula": "LINEAS.IMPORTE"},
            "total": {"tipo": "numero", "formula": "LINEAS.IMPORTE"},
        },
        "aObjects": [
            {"cType": "TTable", "cId": "listado", "nLeft": 20, "nTop": 15, "nWidth": 170, "nHeight": 260,
             "hGroup": {"cBreakExpression": "LINEAS.GRUPO"},
             "hSections": {
                 "header": {"aLines": [{"nHeight": 6, "hBackground": {"cColor": "#dde4ee"}, "aCells": [
                     celda(40, "'Codigo'"), celda(90, "'Descripcion'"), celda(40, "'Importe'", derecha)]}]},
                 "detail": {"aLines": [{"nHeight": 5, "hZebraPattern": {"lEnabled": True}, "aCells": [
                     celda(40, "LINEAS.CODIGO"), celda(90, "LINEAS.DESCRIPCION"),
                     celda(40, "Transform(LINEAS.IMPORTE, '999,999.99')", derecha)]}]},
                 "groupFooter": {"aLines": [{"nHeight": 5, "aResetAcumuladores": ["subtotal"], "aCells": [
                     celda(130, "'Subtotal grupo ' + LINEAS.GRUPO"),
                     celda(40, "Transform(SUM.subtotal, '999,999.99')", derecha)]}]},
                 "footer": {"aLines": [{"nHeight": 6, "aCells": [
                     celda(130, "'Total'"), celda(40, "Transform(SUM.total, '99,999,999.99')", derecha)]}]},
             }},
            {"cType": "TText", "cId": "pie", "nLeft": 20, "nTop": 280, "nWidth": 170, "nHeight": 5,
             "cText": "'Pagina ' + Page() + ' de ' + TotalPages()", "nFontSize": 8},
        ],
    }
    if logo:
        # A logo in the top margin of every page, read from its file.
        informe["aObjects"].append({"cType": "TImage", "cId": "logo", "nLeft": 20, "nTop": 3, "nWidth": 36,
                                    "nHeight": 11, "cSource": "'" + logo + "'"})
    return informe


def datos(n):
    lineas = [{"GRUPO": "G%05d" % (i // 50), "CODIGO": "A%07d" % i, "DESCRIPCION": "Articulo numero %d" % i,
               "IMPORTE": round((i % 997) * 1.25, 2)} for i in range(n)]
    return {"DetalleVar": {"LINEAS": lineas}}


if __name__ == "__main__":
    destino, n = sys.argv[1], int(sys.argv[2])
    with open(destino + "/template.json", "w") as f:
        json.dump(plantilla(sys.argv[3] if len(sys.argv) > 3 else None), f)
    with open(destino + "/data.json", "w") as f:
        json.dump(datos(n), f)
