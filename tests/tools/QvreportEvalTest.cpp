#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "engine/core/FileSystem.h"

namespace qv {
namespace {

struct Output {
    int code;
    std::string text;
};

Output Eval(const std::string& args) {
    const std::string cmd = std::string(QV_QVREPORT) + " eval " + args + " 2>&1";
    Output r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.text.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class TempFile {
public:
    explicit TempFile(const std::string& content) : path_(CreateTempFile("qvreport_eval_")) { WriteWholeFile(path_, content); }
    ~TempFile() { DeleteFile(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(QvreportEval, OneJsonLinePerFormula) {
    TempFile vars(R"j({"LINEAS.IMPORTE": 12.50, "DATOS.FECHA": {"tipo": "fecha", "valor": "2026-12-13"},
                      "VAR.total": "LINEAS.IMPORTE * 2"})j");
    const Output r = Eval("--vars " + vars.path() +
                          " '10/4' 'lineas.importe + 1' '@total' 'DATOS.FECHA' 'Upper(\"añb\")' 'missing' 'x AND y'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text,
              R"j({"formula":"10/4","type":"number","value":2.50,"text":"2.50","error":""})j" "\n"
              R"j({"formula":"lineas.importe + 1","type":"number","value":13.50,"text":"13.50","error":""})j" "\n"
              R"j({"formula":"@total","type":"number","value":25,"text":"25","error":""})j" "\n"
              R"j({"formula":"DATOS.FECHA","type":"date","value":"2026-12-13","text":"12/13/26","error":""})j" "\n"
              R"j({"formula":"Upper(\"añb\")","type":"string","value":"AÑB","text":"AÑB","error":""})j" "\n"
              R"j({"formula":"missing","type":"string","value":"[Variable no encontrada: missing]","text":"[Variable no encontrada: missing]","error":"[Variable no encontrada: missing]"})j" "\n"
              R"j({"formula":"x AND y","type":"string","value":"[Expresion no valida: x AND y]","text":"[Expresion no valida: x AND y]","error":"[Expresion no valida: x AND y]"})j" "\n");
}

TEST(QvreportEval, OptionsStateAndConditions) {
    TempFile options(R"j({"aRegistrosDetalleRuntime": [{"T.N": 1}, {"T.N": 2}, {"T.N": 3}], "hAskStringValues": {"Cliente": "Pedro"}})j");
    TempFile state(R"j({"nPaginaActual": 2, "nTotalPaginas": 3, "nIndiceRegistro": 1})j");
    const Output r = Eval("--options " + options.path() + " --state " + state.path() +
                          " 'Page() + \"/\" + TotalPages()' 'Sum(T.N)' 'AskString(\"Cliente\")'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text,
              R"j({"formula":"Page() + \"/\" + TotalPages()","type":"string","value":"2/3","text":"2/3","error":""})j" "\n"
              R"j({"formula":"Sum(T.N)","type":"number","value":3,"text":"3","error":""})j" "\n"
              R"j({"formula":"AskString(\"Cliente\")","type":"string","value":"Pedro","text":"Pedro","error":""})j" "\n");
    const Output c = Eval("--condition '' 'NO' 'missing' '1 == 1'");
    EXPECT_EQ(c.text,
              R"j({"formula":"","lVisible":true,"cMotivo":"","error":""})j" "\n"
              R"j({"formula":"NO","lVisible":false,"cMotivo":"condicion falsa","error":""})j" "\n"
              R"j({"formula":"missing","lVisible":false,"cMotivo":"condicion no valida","error":"[Variable no encontrada: missing]"})j" "\n"
              R"j({"formula":"1 == 1","lVisible":true,"cMotivo":"","error":""})j" "\n");
}

TEST(QvreportEval, BadFilesAreUsageErrors) {
    TempFile bad("[1, 2");
    const Output r = Eval("--vars " + bad.path() + " 1");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "qvreport: " + bad.path() + ": invalid JSON at line 1, column 6: Missing a comma or ']' after an array element.\n");
    TempFile array("[1]");
    EXPECT_EQ(Eval("--state " + array.path() + " 1").text, "qvreport: " + array.path() + ": expected a JSON object\n");
    EXPECT_EQ(Eval("--vars /nonexistent.json 1").code, 1);
}

}  // namespace
}  // namespace qv
