/*
 * Resets a contact to the state its default member initialisers give.
 */
#include "Person.h"

void TPerson::Clear()
{
    Values.clear();
    ShownValues.clear();
    FieldNames.clear();
    FriendId = -1;
    FriendTypeId = 0;
    Editing = false;
}
