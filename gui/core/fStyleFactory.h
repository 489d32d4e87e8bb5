// The prototypes of one style: the classes whose identifiers are the style's prefix followed
// by the name a description file uses ("f" + "Window"). Takes no lock (see fFactory.h).
#pragma once

#include <string>
#include <vector>

class fClassInfo;

class fStyleFactory {
public:
    // Copies style; a null style is kept as null and then acts as the empty prefix.
    explicit fStyleFactory(const char* style);
    virtual ~fStyleFactory();

    fStyleFactory(const fStyleFactory&) = delete;
    fStyleFactory& operator=(const fStyleFactory&) = delete;

    const char* getStyleName() const;
    // Appends prototype (not owned) without looking for duplicates: a second prototype of a
    // class stays listed but is never found, as lookups take the first match.
    virtual void registerClass(fClassInfo* prototype);
    // A new object from the first prototype, in registration order, that is of the class
    // style + name; null when none is, for a null name, or when that prototype makes none.
    virtual fClassInfo* createInstance(const char* name) const;

private:
    bool hasStyle;
    std::string style;
    std::vector<fClassInfo*> prototypes;
};
