// Entering and leaving apartments (CoInitializeEx / CoUninitialize).
#pragma once
#include "com/thread_state.h"

namespace qm::com {

apartment_ptr join_mta();
void leave_mta(const apartment_ptr &mta);
void offer_main_sta(const apartment_ptr &sta);

// Balances one initialisation of t; the last one ends an STA, or leaves
// the MTA (which ends with its last member).
void leave_apartment(thread_state &t, bool thread_exiting);

}  // namespace qm::com
