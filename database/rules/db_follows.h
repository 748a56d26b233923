// db_follows.h: the declaration a setting class makes of the settings whose
// change its FixCurrent acts on.
#pragma once

// A class writes `using Follows = DbFollows<CLASS, ids...>;` when its
// FixCurrent does nothing while the changed object of the fix pass (read by
// its id) is of any other setting: a pass then leaves its objects alone
// after such a change, and runs them as before without a changed object.
// TOwner names the class whose FixCurrent the list is about, so that a class
// with a FixCurrent of its own never takes its base's list.
template <class TOwner, int... Ids>
struct DbFollows {
  using Owner = TOwner;
  static constexpr int kaiIds[] = {Ids...};
};
