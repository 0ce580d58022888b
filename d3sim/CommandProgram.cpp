/*
 * Runs the editor's verbs against the Database and answers each with a Reply. Run picks the
 * handler by verb and stamps the request name on whatever reply comes back. Each handler parses
 * its argument into a Reference, with the account defaulting to the program's own, then reads or
 * writes the database. Every handler answers with text lines, except Copy into the working file,
 * which answers with the item itself. StoreUpload and Copy share the working file: the command
 * directory stores an upload there before it runs the packet that copies it out.
 */
#include "d3sim/CommandProgram.h"

#include "common/OmbryStringManip.h"
#include "d3sim/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace d3sim {

namespace {

// A file reference as TCL writes it: "FILE ITEM" or "ACCOUNT,FILE, ITEM", with options such as
// "(o" at the end.
struct Reference
{
    std::string Account;
    std::string File;
    std::string Item;
    // Lowercased letters after " (", so "(O" and "(o" both give "o".
    std::string Options;
};

// Example: "DM,BP, PROG (o" gives account "DM", file "BP", item "PROG" and options "o". "BP PROG"
// gives file "BP" and item "PROG", with the account defaulting.
Reference ParseReference(std::string text, const std::string& defaultAccount)
{
    Reference ref;
    text = Trim(text);
    // A single leading parenthesis is dropped before the options are looked for.
    if (!text.empty() && text.front() == '(')
        text.erase(0, 1);
    // The last " (" marks the options, so a parenthesis inside the item name stays in the name.
    const size_t options = text.rfind(" (");
    if (options != std::string::npos) {
        ref.Options = Lower(text.substr(options + 2));
        text.erase(options);
    }
    text = Trim(text);
    if (text.find(',') != std::string::npos) {
        ref.Account = Trim(TextBefore(text, ","));
        const std::string rest = TextAfter(text, ",");
        ref.File = Trim(TextBefore(rest, ","));
        ref.Item = Trim(TextAfter(rest, ","));
    } else {
        ref.File = Trim(TextBefore(text, " "));
        ref.Item = Trim(TextAfter(text, " "));
    }
    // An empty account means the program's own account. This also covers an explicit empty
    // account, as in ",BP, PROG".
    if (ref.Account.empty())
        ref.Account = defaultAccount;
    return ref;
}

Reply TextReply(std::vector<std::string> body)
{
    return {std::string(relay::kKindText), "", std::move(body)};
}

// The item's text travels inside a framed reply. A line holding any frame delimiter would cut the
// frame short, so such an item is refused.
bool Framable(const ItemLines& lines)
{
    for (const std::string& line : lines)
        if (line.find_first_of(std::string{relay::kFrameStart, relay::kFrameEnd, relay::kFrameField}) !=
            std::string::npos)
            return false;
    return true;
}

} // namespace

std::vector<std::string> CompileErrors(const ItemLines& program)
{
    std::vector<std::string> errors;
    for (size_t n = 0; n < program.size(); ++n) {
        const std::string line(Trim(program[n]));
        // Comment lines start with '*', '!' or "rem " in any case, and are never checked.
        if (line.empty() || line[0] == '*' || line[0] == '!' || Lower(line.substr(0, 4)) == "rem ")
            continue;
        char quote = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'' || c == '\\') {
                quote = c;
            } else if (c == ';') {
                // A ';' followed by '*' or '!' starts a trailing comment. Scanning stops there, so
                // quotes inside that comment are not counted.
                const std::string rest(Trim(std::string_view(line).substr(i + 1)));
                if (!rest.empty() && (rest[0] == '*' || rest[0] == '!'))
                    break; // a comment after the statement
            }
        }
        if (quote)
            errors.push_back("[B105] Line " + std::to_string(n + 1) + ": unbalanced quotes.");
    }
    return errors;
}

// An empty account name falls back to the database's default. Creating it ensures the working file
// and the md file exist before any verb runs.
CommandProgram::CommandProgram(Database& database, std::string account)
    : database_(database), account_(account.empty() ? database.DefaultAccount() : std::move(account))
{
    database_.CreateAccount(account_);
}

Reply CommandProgram::Run(const std::vector<std::string>& fields)
{
    // With at least three fields the request name is still copied, so the error can be addressed
    // to the waiting editor.
    if (fields.size() < 6) {
        Reply reply = TextReply({"[1] Malformed command packet."});
        if (fields.size() >= 3)
            reply.requestName = fields[2];
        return reply;
    }
    return Run(fields[2], fields[3], fields[4], fields[5]);
}

Reply CommandProgram::Run(const std::string& requestName, const std::string& verb, const std::string& arg1,
                          const std::string& arg2)
{
    // Verbs match after trimming and in any case; "ct" shows an item as ShowMD lays it out.
    const std::string name = Lower(Trim(verb));
    Reply reply;
    if (name == "copy")
        reply = Copy(arg1, arg2);
    else if (name == "compile")
        reply = Compile(arg1);
    else if (name == "catalog" || name == "decatalog")
        reply = Catalog(arg1, name == "decatalog");
    else if (name == "delete")
        reply = Delete(arg1);
    else if (name == "ct")
        reply = ShowMD(arg1);
    else if (name == "list")
        reply = List(arg1);
    else
        reply = TextReply({"[3] Verb '" + std::string(Trim(verb)) + "' is not known."});
    // Stamped here on every reply, whichever handler or error produced it.
    reply.requestName = requestName;
    return reply;
}

void CommandProgram::StoreUpload(const std::string& item, ItemLines lines)
{
    // Stored in the program's own account. An earlier upload of the same name is replaced.
    database_.PutItem(account_, relay::kWorkingFile, item, std::move(lines));
}

Reply CommandProgram::Copy(const std::string& arg1, const std::string& arg2)
{
    const Reference source = ParseReference(arg1, account_);
    const Reference target = ParseReference(arg2, account_);
    // Copying into the working file is the editor's load. Copying within the working file, or out
    // of it, takes the ordinary path below.
    const bool intoTransferFile = SameWithoutCase(target.File, relay::kWorkingFile) &&
                                  !SameWithoutCase(source.File, relay::kWorkingFile);
    const std::optional<ItemLines> lines = database_.GetItem(source.Account, source.File, source.Item);

    if (intoTransferFile) {
        // The editor's load: the item goes back as the text of a transfer file.
        if (!database_.HasFile(source.Account, source.File))
            return TextReply({"[401] File '" + source.File + "' not found."});
        if (!lines)
            return TextReply({"[401] Item '" + source.Item + "' not on file."});
        if (!Framable(*lines))
            return TextReply({"[401] Item '" + source.Item + "' holds characters a reply cannot carry."});
        // The item reply's first body line is the target item name, and the item's lines follow
        // it.
        Reply reply{std::string(relay::kKindItem), "", {target.Item}};
        reply.body.insert(reply.body.end(), lines->begin(), lines->end());
        return reply;
    }
    // The checks run in order and each one stops the copy. Every failure still reports "0 item(s)
    // copied".
    if (!lines)
        return TextReply({"[202] '" + source.Item + "' not on file.", "[805] 0 item(s) copied"});
    if (!database_.HasAccount(target.Account))
        return TextReply({"[201] '" + target.Account + "' is not an account.", "[805] 0 item(s) copied"});
    if (!database_.HasFile(target.Account, target.File))
        return TextReply({"[201] '" + target.File + "' is not a file name.", "[805] 0 item(s) copied"});
    if (target.Item.empty())
        return TextReply({"[201] No target item given.", "[805] 0 item(s) copied"});
    // The overwrite option is read from the source reference, since the options are written at the
    // end of the first argument.
    const bool overwrite = source.Options.find('o') != std::string::npos;
    if (!overwrite && database_.GetItem(target.Account, target.File, target.Item))
        return TextReply({"[415] '" + target.Item + "' exists on file.", "[805] 0 item(s) copied"});
    database_.PutItem(target.Account, target.File, target.Item, *lines);
    return TextReply({"[805] 1 item(s) copied"});
}

Reply CommandProgram::Compile(const std::string& arg1)
{
    const Reference ref = ParseReference(arg1, account_);
    const std::optional<ItemLines> lines = database_.GetItem(ref.Account, ref.File, ref.Item);
    if (!lines)
        return TextReply({"[202] '" + ref.Item + "' not on file."});
    // The body opens with "FILE ITEM". On success it ends, for example, "[241] Successful flash
    // compile!  1 frame(s) used." when the "o" option is given.
    std::vector<std::string> body{ref.File + " " + ref.Item};
    const std::vector<std::string> errors = CompileErrors(*lines);
    if (!errors.empty()) {
        body.insert(body.end(), errors.begin(), errors.end());
        body.push_back("[B100] Compilation aborted; no object code produced.");
        return TextReply(body);
    }
    const bool flash = ref.Options.find('o') != std::string::npos;
    body.push_back(std::string("[241] Successful ") + (flash ? "flash " : "") + "compile!  1 frame(s) used.");
    return TextReply(body);
}

Reply CommandProgram::Catalog(const std::string& arg1, bool decatalog)
{
    const Reference ref = ParseReference(arg1, account_);
    if (!database_.HasFile(ref.Account, ref.File))
        return TextReply({"[201] '" + ref.File + "' is not a file name."});
    std::vector<std::string> items{ref.Item};
    // With no item named, every item of the file is processed.
    if (ref.Item.empty())
        items = database_.ItemNames(ref.Account, ref.File);
    std::vector<std::string> body;
    for (const std::string& item : items) {
        if (!database_.GetItem(ref.Account, ref.File, item)) {
            body.push_back("[202] '" + item + "' not on file.");
            continue;
        }
        if (decatalog) {
            // Catalog entries always live in the program's own account "md" file, whatever account
            // the item is in.
            if (database_.DeleteItem(account_, "md", item))
                body.push_back("[244] '" + item + "' decataloged.");
            else
                body.push_back("[245] '" + item + "' has no catalog entry.");
            continue;
        }
        // The entry names its source the way ParseReference reads it back. This is the short "FILE
        // ITEM" form for the program's own account, compared without case, and the "ACCOUNT,FILE,
        // ITEM" form otherwise.
        const std::string source = SameWithoutCase(ref.Account, account_)
                                       ? ref.File + " " + item
                                       : ref.Account + "," + ref.File + ", " + item;
        database_.PutItem(account_, "md", item, {"V", "CC", "", source});
        body.push_back("[244] '" + item + "' cataloged.");
    }
    // This is reached only when the file holds no items, because a named item always adds one
    // line.
    if (body.empty())
        body.push_back("[401] No items present.");
    return TextReply(body);
}

Reply CommandProgram::Delete(const std::string& arg1)
{
    const Reference ref = ParseReference(arg1, account_);
    if (!database_.DeleteItem(ref.Account, ref.File, ref.Item))
        return TextReply({"[202] '" + ref.Item + "' not on file."});
    return TextReply({"'" + ref.Item + "' deleted."});
}

Reply CommandProgram::ShowMD(const std::string& arg1)
{
    const Reference ref = ParseReference(arg1, account_);
    const std::optional<ItemLines> lines = database_.GetItem(ref.Account, ref.File, ref.Item);
    if (!lines)
        return TextReply({"[202] '" + ref.Item + "' not on file."});
    std::vector<std::string> body{"", "    " + ref.Item};
    for (size_t n = 0; n < lines->size(); ++n) {
        char number[32];
        // Lines are numbered from 001 in three digits. For example, the third line shows as "003 "
        // followed by its text.
        std::snprintf(number, sizeof number, "%03zu ", n + 1);
        body.push_back(number + (*lines)[n]);
    }
    return TextReply(body);
}

Reply CommandProgram::List(const std::string& arg1)
{
    const std::string lower = Lower(arg1);
    // The " with " clause is found in a lowercased copy, so "WITH" also matches. Only the text
    // before it is parsed as the reference.
    const size_t with = lower.find(" with ");
    const Reference ref = ParseReference(with == std::string::npos ? arg1 : arg1.substr(0, with), account_);
    // "FILE" or "ACCOUNT,FILE,": the item part of the reference is empty here.
    if (!database_.HasFile(ref.Account, ref.File))
        return TextReply({"[201] '" + ref.File + "' is not a file name."});
    // The pattern and each name are compared in lowercase as a substring. An empty pattern matches
    // every name, since find("") succeeds.
    const std::string pattern = Lower(TextBetween(arg1, "\"[", "]\""));
    std::vector<std::string> body{ref.File, ""};
    for (const std::string& item : database_.ItemNames(ref.Account, ref.File))
        if (Lower(item).find(pattern) != std::string::npos)
            body.push_back(item);
    return TextReply(body);
}

} // namespace d3sim
