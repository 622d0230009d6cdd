#pragma once
// The Facturae 3.1 signature policy: its identifier (the address of the policy document) and
// the SHA-1 digest of that document in Base64. Source: the Facturae format's published policy
// "Política de firma formato FacturaE v3.1" (facturae.gob.es, formato/politica-de-firma), whose
// signing examples name this identifier and this digest.

inline constexpr const char* kFacturaePolicyId =
    "http://www.facturae.es/politica_de_firma_formato_facturae/politica_de_firma_formato_facturae_v3_1.pdf";
inline constexpr const char* kFacturaePolicyDigest = "Ohixl6upD6av8N7pEvDABhEL6hM=";
inline constexpr const char* kFacturaePolicyDescription = "Política de Firma FacturaE v3.1";
