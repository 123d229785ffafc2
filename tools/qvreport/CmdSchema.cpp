// `qvreport schema [--markdown]`: the template format, from the engine's own objects.
#include <iostream>
#include <memory>

#include "engine/core/Json.h"
#include "engine/facade/TEsquemaPlantilla.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {

void AddSchemaCommand(CLI::App& app, Action& action) {
    // Shared ownership, because the parser writes the flag and the action reads it after this
    // function has returned; a plain local would be gone by then.
    auto markdown = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand(
        "schema", "Print the template format as a JSON Schema (draft 2020-12): every object type, key, type, "
                  "default, allowed value and description");
    cmd->add_flag("--markdown", *markdown,
                  "The same as a Markdown reference (docs/reference/template.md is this output)");
    // `action` is held by reference, so the caller's object must still exist when the command line
    // is parsed. The inner lambda takes its own copy of the pointer.
    cmd->callback([markdown, &action] {
        action = [markdown] {
            if (*markdown) {
                std::cout << qv::TEsquemaPlantilla::Referencia();
            } else {
                // The JSON gets a closing newline here; the Markdown text is written just as it
                // comes.
                std::cout << qv::JsonWrite(qv::Value(qv::TEsquemaPlantilla::Esquema()), true) << "\n";
            }
            return kExitOk;
        };
    });
}

}  // namespace qvreport
