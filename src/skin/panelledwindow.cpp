#include "skin/panelledwindow.h"

#include "skin/skinengine.h"
#include "skin/skinpanel.h"

namespace orvalo {

QByteArray ownerBackgroundPicture(const SkinEngine& engine, QWidget* owner)
{
    const WindowRecord* main = owner ? engine.record(owner->window()) : nullptr;
    return main && !main->config.picture.isEmpty() ? main->config.picture : engine.skinPicture();
}

SkinPanel* skinFormWindow(QWidget* window, QWidget* owner, QWidget* formArea)
{
    if (SkinEngine* engine = SkinEngine::instance()) {
        SkinWindowOptions frame;
        frame.resizable = false;
        frame.picture = ownerBackgroundPicture(*engine, owner);
        frame.pictureMode = Stretched;
        engine->SkinWindow(window, frame);
    }
    SkinPanelOptions options;
    options.shape = PanelRounded;
    options.shadowSide = ShadowNone;
    options.border = true;
    auto* panel = new SkinPanel(window);
    panel->Attach(formArea, options);
    panel->SetColours(1, 0xFFFFFF, 200, 0xFFFFFF, 150);
    panel->Redraw();
    return panel;
}

WindowPanels skinPanelledWindow(QWidget* window, QWidget* owner, bool captionGloss,
                                QWidget* pictureArea, QWidget* commandColumn)
{
    if (SkinEngine* engine = SkinEngine::instance()) {
        SkinWindowOptions frame;
        if (captionGloss)
            frame.captionGloss = true;
        frame.picture = ownerBackgroundPicture(*engine, owner);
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
