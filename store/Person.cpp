#include "Person.h"

void TPerson::Clear()
{
    Values.clear();
    FieldNames.clear();
    FriendId = -1;
    Editing = false;
}
