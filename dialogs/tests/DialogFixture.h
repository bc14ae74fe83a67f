/*
 * Gives dialog tests a common base that builds the options dialog on demand and stands in for the
 * user at message boxes. Its constructor installs an answerer that records a box in `boxes` and
 * then takes the next entry of `answers`, so a test queues its answers before the click that needs
 * them. Helpers read the lists on screen, while storedFields() asks the database, which lets a
 * test compare the two.
 */
#pragma once

#include "MessageBoxes.h"
#include "OptionSetup.h"
#include "StoreFixture.h"
#include "Unit1.h"

#include <QListWidget>

#include <deque>
#include <memory>

// The options dialog over a fresh database, owned by a real main window, with its own
// config.ini in the database's temporary folder. Message boxes are recorded and answered
// from `answers` (OK once it runs dry).
class DialogFixture : public StoreFixture
{
protected:
    DialogFixture()
    {
        owner.CurrentUserName = TempDatabase::kUser;
        MsgBox::setAnswerer([this](const MsgBox::Shown& box) {
            boxes.push_back(box);
            if (answers.empty())
                return MsgBox::Answer::Ok;
            const MsgBox::Answer answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    // The answerer captures `this` and is global, so it has to go before the members it uses.
    ~DialogFixture() override { MsgBox::setAnswerer(nullptr); }

    TForm2& open()
    {
        // The new dialog is built before the old one is destroyed; a reference from an earlier
        // open() dangles afterwards. Reset `dialog` first if the two must not overlap.
        dialog = std::make_unique<TForm2>(&owner, dm, configPath());
        dialog->show();
        return *dialog;
    }

    QString configPath() const { return database.dir() + QStringLiteral("/config.ini"); }

    static QStringList texts(const QListWidget* list)
    {
        QStringList all;
        for (int row = 0; row < list->count(); ++row)
            all << list->item(row)->text();
        return all;
    }

    static QString selected(const QListWidget* list)
    {
        return list->currentItem() ? list->currentItem()->text() : QString();
    }

    QStringList storedFields()
    {
        QStringList fields;
        dm.GetFieldList(&fields);
        return fields;
    }

    QStringList storedFields(const QString& msgType)
    {
        QStringList fields;
        dm.GetMsgTypeFieldList(&fields, msgType);
        return fields;
    }

    // Information categories, each with the text fields given.
    void addCategoriesWithFields(const std::vector<std::pair<QString, QStringList>>& categories)
    {
        for (const auto& [category, fields] : categories) {
            ASSERT_TRUE(dm.AddMsgType(category));
            for (const QString& field : fields)
                ASSERT_TRUE(dm.AddField(field, category, 24, 15));
        }
    }

    QStringList boxTexts() const
    {
        QStringList all;
        for (const MsgBox::Shown& box : boxes)
            all << box.text;
        return all;
    }

    // Declared before `dialog` so that it is destroyed after it: the dialog holds this window's
    // address.
    TForm1 owner;
    std::unique_ptr<TForm2> dialog;
    std::vector<MsgBox::Shown> boxes;
    std::deque<MsgBox::Answer> answers;
};
