/*
 * Adds a list of runs to a text object, each run with its own expression, and keeps a compiled
 * plan for each position in that list. When rendering, the text builds its record first, and the
 * evaluated runs are then added to that same record. The plans belong to the list now held, so
 * Init, Load and End empty them whenever they replace it.
 */
#include "engine/objects/TFormattedText.h"

#include <utility>

namespace qv {

TFormattedText& TFormattedText::Init(TObject* parent) {
    TText::Init(parent);
    cName = "Texto formateado";
    cType = "TFormattedText";
    aRichTextRuns = Array();
    aPlanesRuns_.clear();
    return *this;
}

void TFormattedText::End() {
    aRichTextRuns = Array();
    aPlanesRuns_.clear();
    TText::End();
}

TFormattedText& TFormattedText::Load(const Value& record) {
    TText::Load(record);
    cType = "TFormattedText";
    const Hash* h = record.HashPtr();
    const Value* runs = h ? h->Find("aRichTextRuns") : nullptr;
    aRichTextRuns = runs && runs->IsArray() ? *runs : Value(Array());
    aPlanesRuns_.clear();
    return *this;
}

Hash TFormattedText::Save() {
    Hash h = TText::Save();
    h.Set("cType", "TFormattedText");
    h.Append("aRichTextRuns", aRichTextRuns);
    return h;
}

Value TFormattedText::GenerarRenderizable(IContextoObjeto& oContexto) {
    Value registro = TText::GenerarRenderizable(oContexto);
    Hash* r = registro.HashPtr();
    // Without a hash from the text there is no record to extend, so no run is evaluated.
    if (!r) return Value();
    Array runs;
    if (const Array* lista = aRichTextRuns.ArrayPtr()) {
        runs.reserve(lista->size());
        // Slots follow positions in the list, not in the output: if position 1 holds no hash, the
        // run at 2 still uses slot 2. The vector only grows here, so plans last from one render to
        // the next.
        if (aPlanesRuns_.size() < lista->size()) aPlanesRuns_.resize(lista->size());
        for (std::size_t i = 0; i < lista->size(); ++i) {
            const Hash* run = (*lista)[i].HashPtr();
            if (!run) continue;
            const Value* expresion = run->Find("cExpression");
            const std::string cFormula = expresion ? ValorAString(*expresion) : std::string("\"\"");
            // One plan per run, compiled again only when the run's expression changes.
            PlanRun& p = aPlanesRuns_[i];
            if (!p.lCompilado || p.cFuente != cFormula) {
                p.plan = oContexto.CompilarPlanFormula(cFormula);
                p.cFuente = cFormula;
                p.lCompilado = true;
            }
            // Evaluated as the text's own content is, so that an error leaves its warning.
            const IContextoObjeto::ResultadoFormula valor =
                oContexto.EvaluarPlanFormulaResultado(p.plan, cFormula);
            // The evaluated text goes into a clone, since Save writes the held runs and must not
            // pick it up.
            Hash copia = run->Clone();
            copia.Set("cText", ValorAString(valor.valor));
            runs.Add(std::move(copia));
        }
    }
    r->Set("tipo", "texto_formateado");
    r->Set("runs", std::move(runs));
    return registro;
}

}  // namespace qv
