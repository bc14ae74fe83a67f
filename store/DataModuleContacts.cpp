#include "DataModule.h"

#include "StoreError.h"

// Contact record operations: being built.
bool TDM::GetFriendPage(std::vector<TPerson>*, int, int, int&, int, int&) { return false; }
bool TDM::SearchFriendPage(std::vector<TPerson>*, const QList<TSearchTerm>&, int, int, int&, int, int&) { return false; }
bool TDM::AddFriend(const TPerson&, int) { return false; }
bool TDM::ModifyFriend(std::vector<TPerson>*, int, int) { return false; }
bool TDM::DeleteFriend(int) { return false; }
