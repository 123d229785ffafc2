// `qvreport eval`: evaluates formulas as a template would, one JSON line each.
#include <iostream>
#include <memory>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/TAccesoFicheros.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/TypedValue.h"

namespace qvreport {
namespace {

// Evaluates each formula on its own and prints one JSON line per formula. ReadObjectFile loads the
// optional variable, option and state files, and RunEval stops before any formula if one of them
// is bad. The formulas share one file access object but each gets a new evaluator, so the last
// error of one is not carried into the next. A formula's error goes into its own line and does not
// change the exit code.
struct EvalOptions {
    std::string vars, options, state;
    bool condition = false;
    std::vector<std::string> formulas;
    std::vector<std::string> roots;
};

// Reads an optional JSON object file; its entries' typed values are unwrapped.
bool ReadObjectFile(const std::string& path, qv::Hash& out) {
    // A file option that was not given is no failure: out keeps what it held, which for RunEval is
    // an empty hash.
    if (path.empty()) return true;
    std::string text, error;
    if (!ReadInputFile(path, text, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return false;
    }
    const qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) {
        std::cerr << "qvreport: " << path << ": invalid JSON at " << r.error.Describe() << "\n";
        return false;
    }
    if (!r.value.IsHash()) {
        std::cerr << "qvreport: " << path << ": expected a JSON object\n";
        return false;
    }
    // The conversion has no failure result of its own; a non-empty message here is the only sign
    // that a typed entry was bad.
    std::string invalid;
    out = UnwrapTypedEntries(*r.value.HashPtr(), "", &invalid);
    if (!invalid.empty()) {
        std::cerr << "qvreport: " << path << ": " << invalid << "\n";
        return false;
    }
    return true;
}

int RunEval(const EvalOptions& o) {
    qv::Hash vars, options, state;
    // The || chain stops at the first file that fails, so only one message is printed.
    if (!ReadObjectFile(o.vars, vars) || !ReadObjectFile(o.options, options) || !ReadObjectFile(o.state, state)) {
        return kExitUsage;
    }
    auto acceso = std::make_shared<qv::TAccesoFicheros>();
    std::string error;
    if (!RestrictFileAccess(*acceso, {}, o.roots, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    for (const std::string& f : o.formulas) {
        // The options are cloned for each evaluator, so that formulas do not share one options
        // hash.
        const std::shared_ptr<qv::TEvaluadorFormulas> evaluador =
            qv::TFabricaEvaluador::Crear(qv::Value(options.Clone()), acceso);
        qv::TEvaluadorFormulas& ev = *evaluador;
        ev.SetEstadoEjecucion(qv::Value(state));
        qv::Hash line{{"formula", f}};
        if (o.condition) {
            const qv::TEvaluadorFormulas::Condicion c = ev.EvaluarCondicionRes(qv::Value(f), qv::Value(vars));
            line.Set("lVisible", c.lVisible).Set("cMotivo", c.cMotivo);
        } else {
            const qv::Value v = ev.Evaluar(qv::Value(f), qv::Value(vars));
            line.Set("type", qv::KindName(v.kind())).Set("value", v).Set("text", qv::TEvaluadorFormulas::ValorATexto(v));
        }
        // The error is read before End, and it is set for values and conditions alike.
        line.Set("error", ev.GetLastError());
        ev.End();
        std::cout << qv::JsonWrite(qv::Value(line)) << "\n";
        // Reporting inside the loop puts the refusals right after the line of the formula that was
        // just evaluated.
        ReportRefusedFiles(*acceso);
    }
    return kExitOk;
}

}  // namespace

void AddEvalCommand(CLI::App& app, Action& action) {
    auto o = std::make_shared<EvalOptions>();
    CLI::App* cmd = app.add_subcommand("eval", "Evaluate formulas against a variable map");
    cmd->add_option("--vars", o->vars, "JSON object: the variable map");
    cmd->add_option("--options", o->options, "JSON object: the evaluator's run options");
    cmd->add_option("--state", o->state, "JSON object: merged into the execution state");
    cmd->add_flag("--condition", o->condition, "Evaluate as visibility conditions");
    AddRootOption(cmd, o->roots);
    cmd->add_option("FORMULA", o->formulas, "Formulas to evaluate")->required();
    cmd->callback([o, &action] { action = [o] { return RunEval(*o); }; });
}

}  // namespace qvreport
