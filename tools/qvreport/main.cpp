// qvreport: runs the report engine on files.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/BuildInfo.h"
#include "tools/qvreport/Commands.h"
#include "engine/core/Sugerencia.h"

namespace {

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The filter that accepts everything matters: without one, CLI11 returns only the subcommands
    // found on the command line, which are none before parsing.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

void PrintUsage(const CLI::App& app, std::ostream& out) {
    out << "usage: qvreport COMMAND [ARGS]\ncommands:";
    for (const std::string& name : CommandNames(app)) out << " " << name;
    out << "\n'qvreport help COMMAND' describes one; 'qvreport run TEMPLATE -d DATA -o report.pdf' draws a report.\n";
}

// A command that does not exist: the nearest one, and the usage.
int NoCommand(const CLI::App& app, const std::string& name) {
    // When Nearest returns nothing, the message ends after the name, without a suggestion.
    const std::string near = qv::Nearest(name, CommandNames(app));
    std::cerr << "qvreport: no command '" << name << "'"
              << (near.empty() ? std::string() : "; did you mean '" + near + "'?") << "\n";
    PrintUsage(app, std::cerr);
    return qvreport::kExitUsage;
}

// "--name" or "-n" without what follows "=": the spelling the option was typed in.
std::string OptionWord(std::string_view arg) {
    // "--out=r.pdf" becomes "--out"; without "=", find gives npos and substr keeps the whole word.
    return std::string(arg.substr(0, arg.find('=')));
}

// A letter must follow the dash or dashes, so "-5", "-" and "--" do not count as options: for "-5"
// the character tested is the digit, and for "--" it is the null character.
bool LooksLikeOption(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    const char c = arg[1] == '-' ? (arg.size() > 2 ? arg[2] : '\0') : arg[1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first option in `args` that neither the command nor the tool knows, with the
// nearest known spelling; false when every option is known.
bool UnknownOption(const CLI::App& app, const CLI::App* cmd, const std::vector<std::string>& args,
                   std::string& unknown, std::string& nearest) {
    std::vector<std::string> known;
    auto collect = [&known](const CLI::App& a) {
        for (const CLI::Option* opt : a.get_options()) {
            for (const std::string& l : opt->get_lnames()) known.push_back("--" + l);
            for (const std::string& s : opt->get_snames()) known.push_back("-" + s);
        }
    };
    // The tool's own options are valid next to the command's; with a null cmd only the tool's are
    // known.
    collect(app);
    if (cmd) collect(*cmd);
    for (const std::string& arg : args) {
        // After a bare "--" the rest is positional, even text that begins with a dash.
        if (arg == "--") break;
        if (!LooksLikeOption(arg)) continue;
        const std::string word = OptionWord(arg);
        // The whole word is looked up first, so "-vo" is tried as it stands and then as "-v"; a
        // word with two dashes gets no second try.
        if (std::find(known.begin(), known.end(), word) != known.end()) continue;
        // Short flags may be packed ("-vo"): only the first letter names an option then.
        if (word.size() > 2 && word[1] != '-' &&
            std::find(known.begin(), known.end(), word.substr(0, 2)) != known.end())
            continue;
        unknown = word;
        nearest = qv::Nearest(word, known);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"qvreport: runs qvengine report templates on JSON data"};
    app.set_version_flag("--version", std::string("qvreport ") + qv::kProjectVersion + " (engine build " +
                                          qv::kEngineBuildId + ")");
    // Zero or one command is accepted. With none the parse can still succeed; action then stays
    // empty and main ends with the usage and its exit code.
    app.require_subcommand(0, 1);

    qvreport::Action action;
    qvreport::AddRunCommand(app, action);
    qvreport::AddJsonCommand(app, action);
    qvreport::AddEvalCommand(app, action);
    qvreport::AddAnalyzeCommand(app, action);
    qvreport::AddJobCommand(app, action);
    qvreport::AddTemplateCommand(app, action);
    qvreport::AddRenderCommand(app, action);
    qvreport::AddFunctionsCommand(app, action);
    qvreport::AddCheckCommand(app, action);
    qvreport::AddSchemaCommand(app, action);
    qvreport::AddMergeCommand(app, action);

    std::string helpTopic;
    CLI::App* help = app.add_subcommand("help", "Describe the commands, or one of them: help [COMMAND]");
    help->add_option("COMMAND", helpTopic, "The command to describe");
    help->callback([&] {
        // The callback runs inside parse, so it only stores the work; main calls it after the try
        // block and returns its result as the exit code. What it captures by reference are locals
        // of main, which are still alive then.
        action = [&]() -> int {
            if (helpTopic.empty()) {
                std::cout << app.help();
                return qvreport::kExitOk;
            }
            for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
                if (sub->get_name() == helpTopic && sub != help) {
                    std::cout << sub->help();
                    return qvreport::kExitOk;
                }
            }
            return NoCommand(app, helpTopic);
        };
    });

    if (argc < 2) {
        PrintUsage(app, std::cerr);
        return qvreport::kExitUsage;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Taken after the last add_subcommand, so that "help" is in the list too.
    const std::vector<std::string> commands = CommandNames(app);
    const std::string& first = args.front();
    // An unknown command is answered before parsing, with the nearest name instead of the parser's
    // own message. A first argument that is empty or starts with a dash goes on to the parser.
    if (!first.empty() && first[0] != '-' && std::find(commands.begin(), commands.end(), first) == commands.end()) {
        return NoCommand(app, first);
    }

    try {
        // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand
        // before its own; otherwise "--help" would end as a usage error. For these two, app.exit
        // prints the text and gives the exit code.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Stays null when the first argument is not a command, such as an option; the messages
        // below then leave out the command's name.
        const CLI::App* cmd = nullptr;
        for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == first) cmd = sub;
        std::string unknown, near;
        // The arguments are scanned again to name an unknown option and a near spelling. When each
        // option is known, as with a missing value, the parser's own text is shown.
        if (UnknownOption(app, cmd, args, unknown, near)) {
            std::cerr << "qvreport: unknown option '" << unknown << "'" << (cmd ? " for " + first : std::string())
                      << (near.empty() ? std::string() : "; did you mean '" + near + "'?") << "\n";
        } else {
            std::cerr << "qvreport: " << e.what() << "\n";
        }
        std::cerr << "qvreport: 'qvreport help" << (cmd ? " " + first : std::string()) << "' lists what it takes\n";
        return qvreport::kExitUsage;
    }
    if (action) return action();
    PrintUsage(app, std::cerr);
    return qvreport::kExitUsage;
}
