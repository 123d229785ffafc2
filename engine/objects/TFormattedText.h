#pragma once

#include <string>
#include <vector>

#include "engine/formula/FormulaPlan.h"
#include "engine/objects/TText.h"

namespace qv {

// Text with styled runs, each with its own expression: the text's record with type
// "texto_formateado" and the runs' texts evaluated at render time.
class TFormattedText : public TText {
  public:
    explicit TFormattedText(TObject* parent = nullptr) : TText(parent) {
        TFormattedText::Init(parent);
    }

    TFormattedText& Init(TObject* parent) override;
    TFormattedText& Create() override { return *this; }
    // Empties the runs, then ends as a text.
    void End() override;

    // The type name is fixed whatever the record says; the runs are read from the exact
    // key "aRichTextRuns" and kept as held.
    TFormattedText& Load(const Value& record) override;
    Hash Save() override;

    // The text's record with "tipo" "texto_formateado" and "runs": a copy of every run
    // that is a hash, its "cText" the run's "cExpression" evaluated as text.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    // Styled runs: "cExpression" and styling keys the renderer reads, copied as they are.
    Value aRichTextRuns = Array();

  private:
    // The compiled expression of each run position, recompiled when its text changes.
    struct PlanRun {
        std::string cFuente;
        PlanPtr plan;
        bool lCompilado = false;
    };
    std::vector<PlanRun> aPlanesRuns_;
};

}  // namespace qv
