// The reader of GUI description files and keeper of their definitions: each definition names
// a class and the script-method calls that configure it, and each request builds a fresh
// object tree from it through the factory. Reading stores parse trees only.
//
// The file format, as tokens:
// - white space and NUL bytes separate tokens; "(", ")", ",", "{" and "}" are tokens of their
//   own; "//" at the start of a token begins a comment that runs to the end of the line;
// - a double quote begins a quoted text that runs to the next double quote, and the token is
//   the text between them (quotes removed, so a quoted "#define" or "," acts as the keyword
//   or separator); a backslash takes the next byte literally and is dropped; NUL bytes inside
//   are dropped; at the end of the input an unterminated text is the token as read;
// - anything else is a word, which runs to the next white space, NUL or separator ("a//b" and
//   a"b are single words).
// Tokens do not depend on how the input is split into blocks of reading.
//
// The grammar: at the top level every token but "#define" (in any case) is skipped. After
// "#define" come a definition name, a class name (without style prefix) and an opener, "(" or
// "{"; a body then runs to its closer, ")" or "}" (either closes either). A body is a list of
// calls separated by ","; a call is a method name (any token) followed by arguments, each a
// word or quoted text, and an opener after an argument makes that argument the class name of
// a nested object whose body follows at once. The import fails when a definition's opener is
// wrong, when the input ends inside a body, when an opener follows a method name or a nested
// object directly, or when bodies nest deeper than kMaxNesting; input ending before a
// definition's opener ends a successful import. A failed import keeps every definition read
// before the failure, the failing one with the calls it had.
//
// Definitions only grow and the first of a name wins over all files. A definition's class is
// made through the factory's styles; a call's plain word that names a definition (looked up
// when the object is built, so later definitions may be used) becomes a new instance of it,
// any other word a text argument, and a nested object a new object. An argument whose object
// cannot be made is left out of its call; an invalid call is skipped and its objects deleted.
// An argument is also left out when it would nest objects deeper than kMaxNesting, when it
// refers to a definition that is being built (a cycle; one line on standard error names it),
// or when the request has already made kMaxObjectsPerRequest objects (one line on standard
// error), so every request ends.
//
// No lock: imports and requests run in one thread at a time (as a rule the application's),
// since the read buffer is shared by all imports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SupportDefs.h"

class BDataIO;
class fBuilderObject;
class fClassInfo;

class fBuilder {
public:
    static constexpr int32 kMaxNesting = 64;
    static constexpr size_t kMaxObjectsPerRequest = 10000;

    fBuilder();
    virtual ~fBuilder();

    fBuilder(const fBuilder&) = delete;
    fBuilder& operator=(const fBuilder&) = delete;

    // Reads the file at path and appends its definitions; false when it cannot be opened or
    // does not parse.
    bool importGUIDescription(const char* path);
    // The same from input, from its current position.
    bool importGUIDescription(BDataIO* input);

    // The first definition called name, or null.
    fBuilderObject* findArgument(const char* name) const;
    // The definitions in the order they were read; null past the end.
    size_t getDefinitionCount() const;
    const char* getDefinitionName(size_t index) const;
    fBuilderObject* getDefinition(size_t index) const;

    // A new object for the first definition called name, or null.
    fClassInfo* createInstance(const char* name);
    // A new object for one definition (or null), unwrapped from its argument.
    fClassInfo* createInstance(fBuilderObject* definition);

    // These two read through the buffer of the current import (each import starts afresh, as
    // does a new builder), so one builder reads one input at a time.
    // Reads one body, after its opener, into object; false on a failure as above.
    bool doMethods(BDataIO* input, fBuilderObject* object);
    // The next token as a new text the caller frees with delete[], or null at the end of the
    // input (or on a read error).
    char* getToken(BDataIO* input);

private:
    friend class fBuilderArgument;
    friend class fBuilderObject;

    static constexpr int32 kBlockSize = 1023;

    // Holds one level of object nesting for fBuilderObject::createInstance while it lives;
    // admitted() is false when the level is too deep or the request has made its objects.
    class InstanceLevel {
    public:
        explicit InstanceLevel(fBuilder* builder);
        ~InstanceLevel();
        InstanceLevel(const InstanceLevel&) = delete;
        InstanceLevel& operator=(const InstanceLevel&) = delete;
        bool admitted() const { return allowed; }

    private:
        fBuilder* builder;
        bool allowed;
    };

    struct Definition {
        std::string name;
        std::unique_ptr<fBuilderObject> object;
    };

    // The byte at the read position, reading the next block when the buffer is used up; -1 at
    // the end of the input.
    int peekByte(BDataIO* input);
    void resetInput();
    char* readWord(BDataIO* input, std::string word);
    char* readQuotedText(BDataIO* input);
    bool readDefinitions(BDataIO* input);

    // Definitions being built or printed, innermost last; a definition met again there is a
    // cycle.
    bool isInProgress(const fBuilderObject* definition) const;
    const char* nameOf(const fBuilderObject* definition) const;

    char buffer[kBlockSize + 1]; // the bytes of the current block and a NUL
    int32 position;              // next unread byte in buffer
    int32 length;                // bytes in buffer
    bool inputEnded;
    int32 bodyDepth;
    std::vector<Definition> definitions;

    int32 instanceDepth;
    size_t objectsMade; // in the current request
    bool objectLimitReported;
    std::vector<const fBuilderObject*> inProgress;
};
