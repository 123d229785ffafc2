"""The reference table report (table_report.py) twice for N records: with its plain text
detail cells, and with the same cells as rich text whose styled runs interpolate the same
values (code in bold, description in italics, amount in a coloured span).

Writes template-plain.json, template-formatted.json and data.json into the folder given.
"""
import copy
import json
import sys

import table_report

# The detail formulas of table_report.py, each as one styled run of a rich text cell.
RUNS = [
    "<p><strong>{{LINEAS.CODIGO}}</strong></p>",
    "<p><em>{{LINEAS.DESCRIPCION}}</em></p>",
    "<p><span style='color:#1f4e79'>{{Transform(LINEAS.IMPORTE, '999,999.99')}}</span></p>",
]


def formateada(plantilla):
    t = copy.deepcopy(plantilla)
    tabla = t["aObjects"][0]
    celdas = tabla["hSections"]["detail"]["aLines"][0]["aCells"]
    assert len(celdas) == len(RUNS)
    for celda, html in zip(celdas, RUNS):
        celda["hContent"] = {"cType": "richText",
                             "hObject": {"cContent": json.dumps(html), "cVerticalAlign": "center"}}
    return t


if __name__ == "__main__":
    destino, n = sys.argv[1], int(sys.argv[2])
    plana = table_report.plantilla()
    for nombre, plantilla in (("plain", plana), ("formatted", formateada(plana))):
        with open(f"{destino}/template-{nombre}.json", "w") as f:
            json.dump(plantilla, f)
    with open(destino + "/data.json", "w") as f:
        json.dump(table_report.datos(n), f)
