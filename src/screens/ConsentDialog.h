// The consent dialog: personalised ads yes or no, analytics on or off.
//
// A panel of the screen template ("uConsent"). The intro opens it on the first start
// (no answer known yet) and the Privacy entry opens it again. Its rows switch by a press
// ("Btn_ConsentAds", "Btn_ConsentAnalytics") and show the answers in force, or yes to both
// when there are none; "Btn_ConsentAccept" stores the rows as shown, "Btn_ConsentDecline"
// stores no to both. While it is open the game does not see the finger.
#pragma once

#include <functional>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace tints {

class ConsentDialog final : public Behaviour<ConsentDialog> {
public:
    // The dialog that is open, if any: a second one does not open over it.
    static Ref<ConsentDialog> shown;

    // Runs once the dialog has closed (answered).
    std::function<void()> onClosed;

    void Open();
    void ToggleAds();
    void ToggleAnalytics();
    void Accept();
    void Decline();
    bool IsOpen() const { return open_; }
    bool AdsRow() const { return ads_; }
    bool AnalyticsRow() const { return analytics_; }

protected:
    void OnDisable() override;

private:
    void Wire();
    void Close();
    void ShowRows();

    bool wired_ = false;
    bool open_ = false;
    bool ads_ = true;
    bool analytics_ = true;
};

}  // namespace tints
