// Types of varnel-client.js.

export type KitErrorCode = "NO_EXTENSION" | "NO_HOST" | "HOST_EXITED" | "TIMEOUT" | "REFUSED" | "MALFORMED";
export declare const KitError: Readonly<{ [K in KitErrorCode]: K }>;

export declare class VarnelError extends Error {
  /** The host's result code (docs/page-api.md), or a kit code when the host was not reached. */
  readonly code: number | KitErrorCode;
  /** The client method that failed, e.g. "setCSPInfo". */
  readonly method: string;
  /** The host's GetLastErrorDesc text for a host code; the browser's text for a kit code. */
  readonly description: string;
}

export interface ClientOptions {
  window?: Window;
  timeoutMs?: number;
  detectMs?: number;
  language?: string;
}

export interface Issued {
  signCert: string;
  encryptCert: string;
  envelope: string;
}

export interface EnrollOptions {
  provider: string;
  keyLength: number;
  algorithm: "RSA" | "SM2" | string;
  subject: string;
  /** The bank's authority: request text in, both certificates and the envelope out. */
  issue(request: string): Promise<Issued>;
  generateFlags?: number;
  importFlags?: number;
}

export interface VarnelClient {
  extensionPresent(): Promise<boolean>;
  getCSPInfo(): Promise<string>;
  getAllCertInfo(): Promise<string>;
  setCSPInfo(keyLength: number, cspName: string): Promise<true>;
  setKeyAlgorithm(algorithm: string): Promise<true>;
  importEncryptCert(envelope: string, encryptCert: string, container: string, importFlags: number): Promise<true>;
  getContainer(): Promise<string>;
  importSignCert(certType: number, signCert: string, container: string): Promise<true>;
  pkcs10CertRequisition(subject: string, certType: number, generateFlags: number): Promise<string>;
  havePermissionToGenerateKeyPair(): Promise<true>;
  pkcs10CertRequisitionWithMD5(subject: string, certType: number, generateFlags: number): Promise<string>;
  getVersion(): Promise<string>;
  getLastErrorDesc(): Promise<string>;
  enroll(options: EnrollOptions): Promise<{ request: string; container: string }>;
}

export declare function createClient(options?: ClientOptions): VarnelClient;

export interface Certificate {
  subject: string;
  serial: string;
  validFrom: string;
  validTo: string;
  provider: string;
}
export declare function parseCertificates(text: string): Certificate[];
export declare function parseProviders(text: string): string[];
export declare function languageOf(tag: string | undefined): "zh" | "en";
export declare function messageFor(code: KitErrorCode | "HOST_ERROR", tag: string | undefined): string;
