#include "skin/panelledwindow.h"

#include "skin/skinengine.h"
#include "skin/skinpanel.h"

namespace orvalo {

WindowPanels skinPanelledWindow(QWidget* window, QWidget* owner, bool captionGloss,
                                QWidget* pictureArea, QWidget* commandColumn)
{
    if (SkinEngine* engine = SkinEngine::instance()) {
        SkinWindowOptions frame;
        if (captionGloss)
            frame.captionGloss = true;
        const WindowRecord* main = owner ? engine->record(owner->window()) : nullptr;
        frame.picture =
            main && !main->config.picture.isEmpty() ? main->config.picture : engine->skinPicture();
        frame.pictureMode = Stretched;
        engine->SkinWindow(window, frame);
        engine->SetControlOptions(true, 0);
    }
    SkinPanelOptions panel;
    panel.shape = PanelRounded;
    panel.shadowSide = ShadowNone;
    panel.border = true;
    WindowPanels panels;
    panels.picture = new SkinPanel(window);
    panels.picture->Attach(pictureArea, panel);
    panels.picture->SetColours(1, 0xFFFFFF, 150, 0x000000, 80);
    panels.commands = new SkinPanel(window);
    panels.commands->Attach(commandColumn, panel);
    panels.commands->SetColours(5, 0xFFFFFF, 250, 0x000000, 80);
    return panels;
}

} // namespace orvalo
