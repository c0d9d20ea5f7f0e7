// The names of the cookies the service sets and the app keeps: part of the wire contract, like
// the records beside this file.
#pragma once

namespace Cookies {

// The session: a random token, sent back with every request of the signed-in customer.
inline constexpr char session[] = "tnv_sesion";
// The device: given at each sign-in. It opens no session; it tells the service that this device
// has signed in to an account before, so that guesses from elsewhere cannot lock its customer
// out of it.
inline constexpr char device[] = "tnv_dispositivo";

} // namespace Cookies
