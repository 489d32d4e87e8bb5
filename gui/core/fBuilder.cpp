// Reading description files into parse trees, and building objects from them.
#include "fBuilder.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "BFile.h"
#include "BList.h"
#include "fArgument.h"
#include "fBuilderObject.h"
#include "fClassInfo.h"

namespace {

using Token = std::unique_ptr<char[]>;

// NUL counts as white space here, so it separates words and no word token can contain one;
// readQuotedText drops it for the same reason, since tokens travel as NUL-terminated texts.
bool isWhiteSpace(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r' || byte == '\0';
}

bool isSeparator(int byte) {
    return byte == '(' || byte == ')' || byte == ',' || byte == '{' || byte == '}';
}

bool endsComment(int byte) {
    return byte == '\n' || byte == '\r';
}

bool isToken(const Token& token, const char* text) {
    return strcmp(token.get(), text) == 0;
}

bool isOpener(const Token& token) {
    return isToken(token, "(") || isToken(token, "{");
}

bool isCloser(const Token& token) {
    return isToken(token, ")") || isToken(token, "}");
}

// Allocates with new[] because Token and fBuilderObject::addMethodCall release the text with
// delete[]. The extra byte carries the terminator that strcmp and strcasecmp need.
char* copyOf(const std::string& text) {
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Counts one level of body nesting while it lives.
class BodyLevel {
public:
    // The destructor undoes the count on every return path of doMethods, so bodyDepth is back at 0
    // after a failed import too and the next one starts with the full allowance.
    explicit BodyLevel(int32& depth) : depth(depth) { depth++; }
    ~BodyLevel() { depth--; }
    BodyLevel(const BodyLevel&) = delete;
    BodyLevel& operator=(const BodyLevel&) = delete;

private:
    int32& depth;
};

} // namespace

fBuilder::fBuilder()
    : buffer{}, position(0), length(0), inputEnded(false), bodyDepth(0), instanceDepth(0),
      objectsMade(0), objectLimitReported(false) {}

fBuilder::~fBuilder() = default;

// --- Tokens ---

void fBuilder::resetInput() {
    // With position equal to length, the next peekByte must read a block, so bytes left over from
    // an earlier input are never mixed into the new one.
    position = 0;
    length = 0;
    buffer[0] = '\0';
    inputEnded = false;
}

int fBuilder::peekByte(BDataIO* input) {
    // Once a read has given nothing or failed, inputEnded stops further reads, so asking for more
    // tokens after the end keeps returning null until resetInput.
    if (position >= length && !inputEnded) {
        ssize_t got = input->Read(buffer, kBlockSize);
        if (got <= 0) {
            inputEnded = true;
            got = 0;
        }
        length = static_cast<int32>(got);
        // Read is asked for at most kBlockSize bytes, so length is at most 1023 and this NUL still
        // fits in the 1024-byte buffer.
        buffer[length] = '\0';
        position = 0;
    }
    if (position >= length)
        return -1;
    // Without the cast, a byte of 0xFF could come out as -1 where char is signed and be taken for
    // the end of the input.
    return static_cast<unsigned char>(buffer[position]);
}

char* fBuilder::getToken(BDataIO* input) {
    for (;;) {
        int byte = peekByte(input);
        if (byte < 0)
            return nullptr;
        if (isWhiteSpace(byte)) {
            position++;
            continue;
        }
        if (isSeparator(byte)) {
            position++;
            return copyOf(std::string(1, static_cast<char>(byte)));
        }
        if (byte == '"') {
            position++;
            return readQuotedText(input);
        }
        if (byte == '/') {
            // The slash is consumed before the next byte is known, and that peek may replace the
            // buffer, so there is no stepping back: readWord gets the slash as the start of its
            // word. "/a" thus becomes the word "/a" even when a block ends between the two bytes.
            position++;
            if (peekByte(input) != '/')
                return readWord(input, "/");
            while ((byte = peekByte(input)) >= 0 && !endsComment(byte))
                position++;
            continue;
        }
        return readWord(input, "");
    }
}

char* fBuilder::readWord(BDataIO* input, std::string word) {
    int byte;
    // The byte that ends the word stays unread, so "a," gives "a" now and "," on the next call.
    while ((byte = peekByte(input)) >= 0 && !isWhiteSpace(byte) && !isSeparator(byte)) {
        word += static_cast<char>(byte);
        position++;
    }
    return copyOf(word);
}

char* fBuilder::readQuotedText(BDataIO* input) {
    std::string text;
    int byte;
    while ((byte = peekByte(input)) >= 0) {
        // Consumed before it is tested, so the closing quote is not left to open another quoted
        // text.
        position++;
        if (byte == '"')
            break;
        if (byte == '\\') {
            // The escaped byte skips the quote test above: a\"b gives a"b, and \n gives a plain n,
            // not a line break.
            byte = peekByte(input);
            if (byte < 0)
                break;
            position++;
        }
        if (byte != '\0')
            text += static_cast<char>(byte);
    }
    return copyOf(text);
}

// --- Grammar ---

bool fBuilder::importGUIDescription(const char* path) {
    resetInput();
    if (path == nullptr)
        return false;
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    return readDefinitions(&file);
}

bool fBuilder::importGUIDescription(BDataIO* input) {
    resetInput();
    if (input == nullptr)
        return false;
    return readDefinitions(input);
}

bool fBuilder::readDefinitions(BDataIO* input) {
    for (;;) {
        Token keyword(getToken(input));
        if (!keyword)
            return true;
        if (strcasecmp(keyword.get(), "#define") != 0)
            continue;
        Token name(getToken(input));
        // Each read depends on the one before it, so input that ends anywhere in the header leaves
        // opener null and one test covers all three cases.
        Token className(name ? getToken(input) : nullptr);
        Token opener(className ? getToken(input) : nullptr);
        if (!opener)
            return true;
        if (!isOpener(opener))
            return false;
        // Listed before its body is read, so a body that fails leaves it with the calls read.
        definitions.push_back({name.get(), std::make_unique<fBuilderObject>(className.get())});
        if (!doMethods(input, definitions.back().object.get()))
            return false;
    }
}

bool fBuilder::doMethods(BDataIO* input, fBuilderObject* object) {
    // The outermost body counts as level 1, so 64 nested bodies are read and the 65th fails. This
    // also bounds the recursion of this method.
    BodyLevel level(bodyDepth);
    if (bodyDepth > kMaxNesting)
        return false;

    Token method;
    auto arguments = std::make_unique<BList>();
    bool afterNestedObject = false;
    // Ends the current call; a call without a method name adds nothing.
    auto appendCall = [&]() {
        assert(method || arguments->IsEmpty());
        // Ownership of both passes to the object here, which is why a fresh list is made next. An
        // empty body or a trailing comma arrives without a method and adds no call.
        if (method)
            object->addMethodCall(method.release(), arguments.release());
        arguments = std::make_unique<BList>();
        afterNestedObject = false;
    };
    // Frees what the current call holds when the body fails.
    auto discardCall = [&]() {
        // BList does not delete its items. The virtual destructor of fBuilderArgument lets this
        // free nested objects too, along with the calls they already hold.
        for (int32 index = 0; index < arguments->CountItems(); index++)
            delete static_cast<fBuilderArgument*>(arguments->ItemAt(index));
        arguments->MakeEmpty();
    };

    for (;;) {
        Token token(getToken(input));
        if (!token) {
            discardCall();
            return false;
        }
        if (isToken(token, ",")) {
            appendCall();
            continue;
        }
        if (isCloser(token)) {
            appendCall();
            return true;
        }
        // Tested before the opener check, so an opener in this position is taken as the method
        // name. Later tokens of the call are arguments.
        if (!method) {
            method = std::move(token);
            continue;
        }
        if (!isOpener(token)) {
            arguments->AddItem(new fBuilderArgument(token.get()));
            afterNestedObject = false;
            continue;
        }
        // An opener turns the argument before it into a nested object.
        int32 last = arguments->CountItems() - 1;
        // A second opener after a nested object would otherwise replace that object with an empty
        // one of the same class and lose its calls.
        if (last < 0 || afterNestedObject) {
            discardCall();
            return false;
        }
        auto* word = static_cast<fBuilderArgument*>(arguments->ItemAt(last));
        // The class name is copied out of word, so the new object must be made before word is
        // deleted.
        auto* nested = new fBuilderObject(word->getName());
        delete word;
        arguments->RemoveItem(last);
        // Added before its body is read, so that discardCall frees it if the body fails. In "(add
        // Label(text Hi), show)" the inner call consumes the first ")", and the "," after it then
        // ends the add call here.
        arguments->AddItem(nested);
        afterNestedObject = true;
        if (!doMethods(input, nested)) {
            discardCall();
            return false;
        }
    }
}

// --- Definitions and instantiation ---

fBuilderObject* fBuilder::findArgument(const char* name) const {
    // Comparing a std::string with a null pointer is undefined, so null has to be turned away
    // first.
    if (name == nullptr)
        return nullptr;
    for (const Definition& definition : definitions) {
        if (definition.name == name)
            return definition.object.get();
    }
    return nullptr;
}

size_t fBuilder::getDefinitionCount() const {
    return definitions.size();
}

const char* fBuilder::getDefinitionName(size_t index) const {
    return index < definitions.size() ? definitions[index].name.c_str() : nullptr;
}

fBuilderObject* fBuilder::getDefinition(size_t index) const {
    return index < definitions.size() ? definitions[index].object.get() : nullptr;
}

// Compares addresses, not names, so a nested object gives null. fBuilderObject::printToStream uses
// this to tell definitions from nested objects.
const char* fBuilder::nameOf(const fBuilderObject* definition) const {
    for (const Definition& entry : definitions) {
        if (entry.object.get() == definition)
            return entry.name.c_str();
    }
    return nullptr;
}

bool fBuilder::isInProgress(const fBuilderObject* definition) const {
    for (const fBuilderObject* entry : inProgress) {
        if (entry == definition)
            return true;
    }
    return false;
}

fClassInfo* fBuilder::createInstance(const char* name) {
    fBuilderObject* definition = findArgument(name);
    return definition != nullptr ? createInstance(definition) : nullptr;
}

fClassInfo* fBuilder::createInstance(fBuilderObject* definition) {
    if (definition == nullptr)
        return nullptr;
    // Definitions named by arguments come back through here while an outer object is being built,
    // at depth 1 or more, and must go on using the counts of the request they belong to.
    if (instanceDepth == 0) {
        objectsMade = 0;
        objectLimitReported = false;
    }
    if (isInProgress(definition)) {
        const char* name = nameOf(definition);
        fprintf(stderr, "fBuilder: definition %s refers to itself\n",
                name != nullptr ? name : definition->getName());
        return nullptr;
    }
    // Marked only while it is being built, so two arguments may name the same definition side by
    // side, but A naming B that names A stops at the second A.
    inProgress.push_back(definition);
    std::unique_ptr<fArgument> argument(definition->createInstance(this));
    inProgress.pop_back();
    // Only the wrapping argument is freed on return; the object inside goes to the caller.
    return argument ? static_cast<fClassInfo*>(*argument) : nullptr;
}

fBuilder::InstanceLevel::InstanceLevel(fBuilder* owner) : builder(owner) {
    // Counted even when the level is refused, because the destructor lowers the depth in either
    // case.
    builder->instanceDepth++;
    // Depth 64 is admitted and 65 is not; the object that finds objectsMade at 9999 is the last
    // one admitted. An admitted level uses up its count even if the factory then makes nothing.
    allowed = builder->instanceDepth <= kMaxNesting && builder->objectsMade < kMaxObjectsPerRequest;
    if (allowed) {
        builder->objectsMade++;
    } else if (builder->objectsMade >= kMaxObjectsPerRequest && !builder->objectLimitReported) {
        builder->objectLimitReported = true;
        fprintf(stderr, "fBuilder: more than %zu objects in one request\n", kMaxObjectsPerRequest);
    }
}

fBuilder::InstanceLevel::~InstanceLevel() {
    builder->instanceDepth--;
}
