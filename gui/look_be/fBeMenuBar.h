// The menu bar of the look ("MenuBar"): a row of menu bar items on the menu background with
// bevelled edges (fBeMenuRow). Its keys are the library bar's.
#pragma once

#include "fBeMenuRow.h"
#include "fMenuBar.h"

class fBeMenuBar : public fBeMenuRow<fMenuBar> {
public:
    fBeMenuBar();
    ~fBeMenuBar() override;

    VORN_LOOK_CLASS(fBeMenuBar, fBeMenuRow<fMenuBar>)
};
