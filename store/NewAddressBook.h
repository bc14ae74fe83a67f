#pragma once

#include <QString>

namespace store {

enum class StarterContent {
    None,
    // Information categories 基本资料 and 详细资料 with the fields most address books have,
    // and the contact categories 家人, 朋友, 同事, 同学: a book a newcomer can use at once.
    CommonFields,
};

// Makes a new address book at path: the database from the shipped schema with its first user
// and the asked-for starter content. Raises StoreError with the reason; a failure leaves no
// file behind, and an existing file is refused untouched.
void createAddressBook(const QString& path, const QString& userName, const QString& password,
                       StarterContent content);

} // namespace store
