package com.quillmere.testing;

import com.quillmere.signature.WizCtl;

/** A pad event handler whose answer the native suite gives (its method is registered there). */
public final class NativePadHandler implements WizCtl.WizCtlEvents {
    @Override
    public native boolean onPadEvent(WizCtl wizCtl, String id, Object value) throws Exception;
}
