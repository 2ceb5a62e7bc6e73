/*
 * Drives real QMessageBox dialogs through ModalDriver to check the Qt message service.
 * readAndAnswer builds an action that records what a box shows, then clicks the chosen answer. The
 * QtBoxes fixture installs its own QtMessageService as the global Msg service before each test and
 * removes it afterwards. Each action queued with driver.then is meant to be used up by exactly one
 * box.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/messageservice.h"
#include "common/ui/qtmessageservice.h"
#include "common/ui/qttranslation.h"
#include "support/modaldriver.h"

namespace {

// What one box showed: its caption, its button texts sorted, and the text of its default button.
struct SeenBox
{
    QString title;
    QStringList buttons;
    QString defaultButton;
};

ModalDriver::Action readAndAnswer(SeenBox* seen, QMessageBox::StandardButton answer)
{
    return [seen, answer](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text().remove('&');
        seen->buttons.sort();
        if (QPushButton* d = box->defaultButton())
            seen->defaultButton = d->text().remove('&');
        box->button(answer)->click();
    };
}

// The real boxes of the console: Qt's own buttons in Russian, the console's caption alone, and
// "Нет" as the default answer of a confirmation of something irreversible.
class QtBoxes : public ::testing::Test
{
public:
    void SetUp() override { Msg::install(&m_service); }
    // Uninstalling keeps later code from reaching this fixture's service once it is destroyed.
    void TearDown() override { Msg::install(nullptr); }

    QtMessageService m_service{QStringLiteral("Arvena-S-77")};
    ModalDriver driver;
};

} // namespace

TEST_F(QtBoxes, QuestionButtonsSpeakRussian)
{
    ASSERT_TRUE(InstallQtTranslation()) << "qtbase_ru is missing (qt6-translations-l10n)";
    // A second call still reports success.
    EXPECT_TRUE(InstallQtTranslation()); // once per process, asked again harmlessly

    SeenBox seen;
    driver.then(readAndAnswer(&seen, QMessageBox::Yes));
    // The queued action answers Yes, so question returns true.
    EXPECT_TRUE(Msg::question(QStringLiteral("Продолжить ?")));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(seen.title, QStringLiteral("Arvena-S-77"));

    SeenBox del;
    driver.then(readAndAnswer(&del, QMessageBox::No));
    // The action answers No, and the recorded default button must be "Нет".
    EXPECT_FALSE(Msg::questionDefaultNo(QStringLiteral("Удалить ?")));
    EXPECT_EQ(del.defaultButton, QStringLiteral("Нет"));
    EXPECT_FALSE(Msg::questionDefaultsToNo());
    // Both queued actions were used up, one by each box.
    EXPECT_EQ(driver.pending(), 0);
}
