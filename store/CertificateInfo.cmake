# Certificate facts by query id, the certificate listing and the provider list.
add_library(varnel_certinfo STATIC CertificateQuery.cpp CertificateInfo.cpp ProviderList.cpp)
target_link_libraries(varnel_certinfo
  PUBLIC varnel_trace varnel_results platform_core platform_store platform_crypto platform_time
  PRIVATE varnel_misc varnel_encoding varnel_options)
