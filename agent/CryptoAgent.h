#pragma once
// The one agent of the host: provider, key algorithm, key length and last
// result kept between requests.
class CCryptoAgent {
 public:
  CCryptoAgent() = default;
  virtual ~CCryptoAgent() = default;
};
