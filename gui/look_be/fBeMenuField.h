// The menu field of the look ("MenuField"): exactly the menu bar's look over the library's
// menu field (fBeMenuRow); its children are the items "Child" adds, never the field's built-in
// item, so a field without children draws only its background and edges.
#pragma once

#include "fBeMenuRow.h"
#include "fMenuField.h"

class fBeMenuField : public fBeMenuRow<fMenuField> {
public:
    fBeMenuField();
    ~fBeMenuField() override;

    VORN_LOOK_CLASS(fBeMenuField, fBeMenuRow<fMenuField>)
};
